#include "common/zvsysinfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>

QString ZvSysInfo::getSysVersion() {
    return sysVersionFor(QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelType());
}

QString ZvSysInfo::sysVersionFor(const QString& productType, const QString& productVersion, const QString& kernelType) {
    if (productType == "osx" || productType == "macos") {
        static const QStringList tagged = {"10.7", "10.8", "10.9", "10.10"};
        return tagged.contains(productVersion) ? "mac" + productVersion : QString("mac");
    }
    return kernelType.toLower();
}

QVariant ZvSysInfo::getHardWareVariant() {
    QVariantMap hardware;
    hardware.insert("cpu", QString(""));
    hardware.insert("mem", QVariantMap());
    return hardware;
}

QByteArray ZvSysInfo::getHardWareJsonData() {
    return QJsonDocument::fromVariant(getHardWareVariant()).toJson(QJsonDocument::Compact);
}

QString ZvSysInfo::getCpuInfo() { return QString(); }

qint64 ZvSysInfo::getMemorySize() {
    QFile meminfo("/proc/meminfo");
    if (!meminfo.open(QIODevice::ReadOnly)) return 0;
    static const QRegularExpression totalLine("^MemTotal:\\s+(\\d+)\\s*kB", QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = totalLine.match(QString::fromLatin1(meminfo.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : 0;
}

QVariantList ZvSysInfo::getNetworkInfo() { return QVariantList(); }

QVariantList ZvSysInfo::getDiskInfo() { return QVariantList(); }

QVariantMap ZvSysInfo::getMemoryInfo() { return QVariantMap(); }

bool ZvSysInfo::is64BitSystem() { return QSysInfo::currentCpuArchitecture().contains("64"); }
