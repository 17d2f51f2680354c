/*
 * Answers host facts from Qt's network classes, asking the system anew on each call.
 */
#include "wapper/hostinfoprovider.h"

#include <QHostInfo>
#include <QNetworkInterface>

QList<QHostAddress> SystemHostInfo::hostAddresses() const {
    // A failed lookup gives an empty list, so callers must not assume a first address.
    return QHostInfo::fromName(QHostInfo::localHostName()).addresses();
}

QList<HostInfoProvider::Interface> SystemHostInfo::interfaces() const {
    QList<Interface> out;
    // Loopback and inactive interfaces are listed too; the flags let the caller filter.
    for (const QNetworkInterface& system : QNetworkInterface::allInterfaces()) {
        Interface entry;
        entry.up = system.flags().testFlag(QNetworkInterface::IsUp);
        entry.running = system.flags().testFlag(QNetworkInterface::IsRunning);
        entry.loopBack = system.flags().testFlag(QNetworkInterface::IsLoopBack);
        entry.hardwareAddress = system.hardwareAddress();
        out.append(entry);
    }
    return out;
}
