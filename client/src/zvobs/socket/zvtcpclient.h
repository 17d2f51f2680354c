#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "zvobs/socket/zvserverthread.h"

// A framed connection to a loopback address, on a ZvServerThread.
class ZvTcpClient : public QObject {
    Q_OBJECT
public:
    explicit ZvTcpClient(QObject* parent = nullptr);

    // False, with a log line, for an address that is not a loopback address.
    bool startClient(const QString& address, quint16 port);
    // Sent once the connection is up; nothing before startClient().
    void sendData(const QByteArray& bytes);
    ZvServerThread* connection() const;

signals:
    void revData(QByteArray data);

private:
    QPointer<ZvServerThread> m_thread;
};
