/*
 * Keeps one outgoing connection on its own thread object, passing payloads down to it and its
 * received payloads up as this object's signal.
 */
#include "zvobs/socket/zvtcpclient.h"

#include <QDebug>

#include "zvobs/socket/zvserverthread.h"
#include "zvobs/socket/zvsocket.h"

ZvTcpClient::ZvTcpClient(QObject* parent) : QObject(parent) {}

bool ZvTcpClient::startClient(const QString& address, quint16 port) {
    if (!ZvSocket::isLoopback(address)) {
        qWarning() << "socket: refused to connect to" << address << "- loopback addresses only";
        return false;
    }
    // A restart blocks here until the old thread has ended, because its destructor stops it and
    // waits; on the first start the pointer is null and nothing happens.
    delete m_thread;
    m_thread = new ZvServerThread(address, port, this);
    connect(m_thread, &ZvServerThread::revData, this, &ZvTcpClient::revData);
    m_thread->start();
    return true;
}

void ZvTcpClient::sendData(const QByteArray& bytes) {
    if (m_thread) m_thread->sendData(bytes);
}

// Out of line: the pointer is converted where the thread class is complete.
ZvServerThread* ZvTcpClient::connection() const { return m_thread; }
