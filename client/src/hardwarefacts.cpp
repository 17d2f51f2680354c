/*
 * Builds short display strings for processor, memory, graphics card, graphics memory and sound
 * device from the text files Linux keeps under /proc and /sys, plus a PCI name list. Paths are
 * formed through below(), so another root swaps the whole machine. videoCard() and videoMemory()
 * both start from firstCardDevice() and so describe the same card. Nothing is cached between
 * calls, and a value that cannot be found comes back as an empty string.
 */
#include "hardwarefacts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "common/sysinfolinuximpl.h"

namespace {

const char kCpuInfo[] = "/proc/cpuinfo";
const char kMemInfo[] = "/proc/meminfo";
const char kDrmClass[] = "/sys/class/drm";
const char kSoundCards[] = "/proc/asound/cards";
const quint64 kKibPerMib = 1024;
const quint64 kBytesPerMib = 1024 * 1024;

// /proc files report a size of 0, so read to the end instead of trusting the size.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    return QString::fromUtf8(file.readAll());
}

// "key<tabs>: value" lines of /proc/cpuinfo and of uevent files ("KEY=value").
QString valueAfter(const QString& line, QChar separator) { return line.mid(line.indexOf(separator) + 1).trimmed(); }

// Without the separator indexOf() gives -1 and left(-1) returns the whole line; valueAfter() then
// returns the whole line too, through mid(0).
QString keyBefore(const QString& line, QChar separator) { return line.left(line.indexOf(separator)).trimmed(); }

}  // namespace

HardwareFacts::HardwareFacts(const QString& root) : m_root(root) {}

// The doubled slash from joining is folded by cleanPath(): root "/tmp/x" and "/proc/cpuinfo" give
// "/tmp/x/proc/cpuinfo".
QString HardwareFacts::below(const QString& absolute) const { return QDir::cleanPath(m_root + "/" + absolute); }

QString HardwareFacts::cpu() const {
    QString model;
    int processors = 0;
    for (const QString& line : readText(below(kCpuInfo)).split('\n')) {
        if (!line.contains(':')) continue;
        const QString key = keyBefore(line, ':');
        // There is one such line per logical CPU, so four cores with two threads each count as 8.
        if (key == "processor") ++processors;
        if (key == "model name" && model.isEmpty()) model = valueAfter(line, ':').simplified();
    }
    if (model.isEmpty()) return QString();
    // A file that names a model but has no "processor" line still reports 1.
    return QString("%1 (%2 CPUs)").arg(model).arg(std::max(processors, 1));
}

QString HardwareFacts::memory() const {
    const QHash<QString, quint64> meminfo = SysInfoLinuxImpl::readMeminfo(below(kMemInfo));
    if (!meminfo.contains("MemTotal")) return QString();
    // MemTotal is in KiB and the division drops the remainder: 16314500 gives "15932MB RAM".
    return QString("%1MB RAM").arg(meminfo.value("MemTotal") / kKibPerMib);
}

QString HardwareFacts::firstCardDevice() const {
    static const QRegularExpression cardName("^card(\\d+)$");
    int first = -1;
    const QStringList entries = QDir(below(kDrmClass)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = cardName.match(entry);
        if (!match.hasMatch()) continue;  // connectors ("card0-HDMI-A-1") and render nodes
        const int number = match.captured(1).toInt();
        // Compared as numbers, because by name "card10" sorts before "card2"; the lowest number
        // need not be 0.
        if (first < 0 || number < first) first = number;
    }
    if (first < 0) return QString();
    return below(QString("%1/card%2/device").arg(kDrmClass).arg(first));
}

QString HardwareFacts::videoCard() const {
    const QString device = firstCardDevice();
    if (device.isEmpty()) return QString();
    QString pciId;
    QString driver;
    for (const QString& line : readText(device + "/uevent").split('\n')) {
        const QString key = keyBefore(line, '=');
        // The kernel writes the id in upper case, the name list has it in lower case, and
        // pciName() compares exactly: "8086:3E92" must be looked up as "8086" and "3e92".
        if (key == "PCI_ID") pciId = valueAfter(line, '=').toLower();
        if (key == "DRIVER") driver = valueAfter(line, '=');
    }
    const QStringList ids = pciId.split(':');
    if (ids.size() != 2) return driver;  // not a PCI card: its driver is all it tells
    const QString name = pciName(ids[0], ids[1]);
    return name.isEmpty() ? pciId : name;
}

QString HardwareFacts::pciName(const QString& vendor, const QString& device) const {
    for (const char* candidate : kPciIdsFiles) {
        QFile file(below(candidate));
        // A file that does not open passes the turn to the next candidate; the first one that
        // opens decides alone, even when it lacks the vendor.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        // "vvvv  Vendor" lines, each followed by its "\tdddd  Device" lines and their deeper ones.
        QString vendorName;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).remove('\n');
            if (line.isEmpty() || line.startsWith('#')) continue;
            if (!line.startsWith('\t')) {
                if (!vendorName.isEmpty()) break;  // the vendor's devices have ended
                if (line.startsWith(vendor + "  ")) vendorName = line.mid(vendor.size() + 2).trimmed();
            } else if (!vendorName.isEmpty() && line.startsWith("\t" + device + "  ")) {
                // Skips the tab, the four-digit id and two blanks, 7 characters in all. Deeper
                // lines start with two tabs and so cannot match here.
                return vendorName + " " + line.mid(device.size() + 3).trimmed();
            }
        }
        // Known vendor, unknown device: named as lspci names it.
        return vendorName.isEmpty() ? QString() : vendorName + " Device " + device;
    }
    return QString();
}

QString HardwareFacts::videoMemory() const {
    const QString device = firstCardDevice();
    if (device.isEmpty()) return QString();
    bool ok = false;
    const quint64 bytes = readText(device + "/mem_info_vram_total").trimmed().toULongLong(&ok);
    // A missing or empty file fails the conversion, which keeps "no value" apart from a real 0;
    // 8589934592 bytes give "8192 MB".
    if (!ok) return QString();
    return QString("%1 MB").arg(bytes / kBytesPerMib);
}

QString HardwareFacts::audio() const {
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" and a second, indented line per card.
    static const QRegularExpression cardLine("^\\s*\\d+\\s+\\[[^\\]]*\\]:\\s*(.*)$");
    for (const QString& line : readText(below(kSoundCards)).split('\n')) {
        const QRegularExpressionMatch match = cardLine.match(line);
        if (!match.hasMatch()) continue;
        const QString description = match.captured(1).trimmed();
        const int dash = description.indexOf(" - ");
        // Returns at the first card listed. Only a dash between blanks splits, so "HDA-Intel - HDA
        // Intel PCH" gives "HDA Intel PCH".
        return dash >= 0 ? description.mid(dash + 3).trimmed() : description;
    }
    return QString();
}
