#pragma once

#include <QHostAddress>
#include <QList>
#include <QSize>
#include <QString>

// The facts about this machine that usage events and the device report carry. A seam, because no
// test can give a machine two IPv4 addresses for its name or take all its interfaces away.
class HostInfoProvider {
public:
    struct Interface {
        bool up = false;
        bool running = false;
        bool loopBack = false;
        QString hardwareAddress;
    };

    virtual ~HostInfoProvider() = default;
    // The addresses a lookup of the machine's own host name answers, in the answer's order.
    virtual QList<QHostAddress> hostAddresses() const = 0;
    // The network interfaces in the system's own order.
    virtual QList<Interface> interfaces() const = 0;
    // The primary screen's size in logical pixels; invalid when no screen is known.
    virtual QSize primaryScreenSize() const = 0;
};

// The machine itself, without a screen: the GUI layer adds that (DesktopHostInfo).
class SystemHostInfo : public HostInfoProvider {
public:
    // Synchronous: blocks until the name service answers.
    QList<QHostAddress> hostAddresses() const override;
    QList<Interface> interfaces() const override;
    QSize primaryScreenSize() const override { return QSize(); }
};
