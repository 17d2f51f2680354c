#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include "common/sysinfo.h"

// The sampler on Linux: processor ticks from /proc/stat, memory from /proc/meminfo. Tests give it
// files of their own in place of the two.
class SysInfoLinuxImpl : public SysInfo {
public:
    explicit SysInfoLinuxImpl(const QString& procStatPath = "/proc/stat",
                              const QString& procMeminfoPath = "/proc/meminfo");

    void init() override;
    double cpuLoadAverage() override;
    double memoryUsed() override;

    // The "Key:   value kB" lines of a meminfo file (values in kB); empty when unreadable.
    static QHash<QString, quint64> readMeminfo(const QString& path);

private:
    // Ticks of all processors in the order user, system, nice, idle (zeros when unreadable).
    QVector<quint64> cpuRawData() const;

    const QString m_procStatPath;
    const QString m_procMeminfoPath;
    QVector<quint64> m_previousSample;
};
