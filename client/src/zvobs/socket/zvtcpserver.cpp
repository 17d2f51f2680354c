/*
 * Accepts loopback connections, gives each its own thread object and passes the payloads of all of
 * them on through one signal.
 */
#include "zvobs/socket/zvtcpserver.h"

#include <QDebug>

#include "zvobs/socket/zvserverthread.h"
#include "zvobs/socket/zvsocket.h"

ZvTcpServer::ZvTcpServer(QObject* parent) : QTcpServer(parent) {}

bool ZvTcpServer::startServer(const QString& address, quint16 port) {
    if (!ZvSocket::isLoopback(address)) {
        qWarning() << "socket: refused to listen on" << address << "- loopback addresses only";
        return false;
    }
    if (!listen(QHostAddress(address), port)) {
        qWarning() << "socket: listen on" << address << port << "failed:" << errorString();
        return false;
    }
    return true;
}

void ZvTcpServer::sendData(const QByteArray& bytes) {
    if (m_current) m_current->sendData(bytes);
}

void ZvTcpServer::incomingConnection(qintptr descriptor) {
    qInfo() << "new connet" << descriptor;
    auto* connection = new ZvServerThread(descriptor, this);
    // A newer connection takes over the sends, while earlier ones stay open and still deliver what
    // they receive. Once the thread object is deleted the QPointer becomes null, and sendData()
    // then drops the bytes.
    m_current = connection;
    connect(connection, &ZvServerThread::revData, this, &ZvTcpServer::revData);
    connect(connection, &ZvServerThread::disconnectTCP, this, &ZvTcpServer::disconnectTCP);
    // The thread object belongs to the server's thread, so that thread's event loop deletes it
    // after run() has returned.
    connect(connection, &QThread::finished, connection, &QObject::deleteLater);
    connection->start();
}

// Out of line: the pointer is converted where the thread class is complete.
ZvServerThread* ZvTcpServer::currentConnection() const { return m_current; }
