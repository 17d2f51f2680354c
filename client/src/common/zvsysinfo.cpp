/*
 * Maps QSysInfo's platform strings to an update tag and reads total memory from the kernel's
 * meminfo table; the other hardware queries return fixed empty values, which getHardWareJsonData()
 * serialises as they stand.
 */
#include "common/zvsysinfo.h"

#include <QJsonDocument>
#include <QSysInfo>

#include "common/sysinfolinuximpl.h"

namespace {

const char kProcMeminfo[] = "/proc/meminfo";

}  // namespace

QString ZvSysInfo::getSysVersion() {
    return sysVersionFor(QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelType());
}

QString ZvSysInfo::sysVersionFor(const QString& productType, const QString& productVersion, const QString& kernelType) {
    if (productType == "osx" || productType == "macos") {
        // Whole strings are compared: "10.9" gives "mac10.9", while "10.9.5" or "10.15" gives
        // plain "mac".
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
    // The kernel reports kB, so 16384 becomes 16777216 bytes; the cast comes before the
    // multiplication to keep it in 64 bits.
    return qint64(SysInfoLinuxImpl::readMeminfo(kProcMeminfo).value("MemTotal")) * 1024;
}

QVariantList ZvSysInfo::getNetworkInfo() { return QVariantList(); }

QVariantList ZvSysInfo::getDiskInfo() { return QVariantList(); }

QVariantMap ZvSysInfo::getMemoryInfo() { return QVariantMap(); }

// Looks for "64" in names such as "x86_64" or "arm64"; it describes the running CPU, not the
// build.
bool ZvSysInfo::is64BitSystem() { return QSysInfo::currentCpuArchitecture().contains("64"); }
