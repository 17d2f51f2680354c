#pragma once

#include <QString>

// What the machine tells of its hardware through /proc, /sys and the system's PCI name list, read
// below a root folder ("/" normally; tests give fixture trees). Each fact is empty when the machine
// does not give it.
class HardwareFacts {
public:
    // Where the PCI vendor and device names may be, in the order tried.
    static constexpr const char* kPciIdsFiles[] = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"};

    explicit HardwareFacts(const QString& root = "/");

    // "model name" of the first processor and " (N CPUs)".
    QString cpu() const;
    // Total memory as "<MiB>MB RAM".
    QString memory() const;
    // The first graphics card: vendor and device names from the PCI name list, else "vvvv:dddd".
    QString videoCard() const;
    // That card's video memory as "<MiB> MB".
    QString videoMemory() const;
    // The name of the first sound card.
    QString audio() const;

private:
    // `absolute` below the root.
    QString below(const QString& absolute) const;
    // The device folder of the first card under /sys/class/drm; empty when there is none.
    QString firstCardDevice() const;
    QString pciName(const QString& vendor, const QString& device) const;

    const QString m_root;
};
