#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Operating-system tag and hardware summary sent with update checks and written by the client log.
class ZvSysInfo {
public:
    ZvSysInfo() = default;
    ~ZvSysInfo() = default;

    // "mac10.7" .. "mac10.10" on those macOS releases, "mac" on any other macOS; elsewhere the
    // kernel family in lower case ("linux").
    static QString getSysVersion();
    // The rule behind getSysVersion(), for a given QSysInfo product type, version and kernel type.
    static QString sysVersionFor(const QString& productType, const QString& productVersion, const QString& kernelType);

    // {"cpu": "", "mem": {}}: this client sends no hardware details.
    static QVariant getHardWareVariant();
    // getHardWareVariant() as compact JSON: {"cpu":"","mem":{}}
    static QByteArray getHardWareJsonData();
    static QString getCpuInfo();
    // Total physical memory in bytes (from /proc/meminfo); 0 when unknown.
    static qint64 getMemorySize();

    static QVariantList getNetworkInfo();
    static QVariantList getDiskInfo();
    static QVariantMap getMemoryInfo();
    static bool is64BitSystem();
};
