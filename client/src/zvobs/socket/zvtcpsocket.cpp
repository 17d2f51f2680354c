/*
 * Puts a client and a server behind one interface: the last start call picks which of the two
 * sendData() uses, and both report received payloads through the same signal.
 */
#include "zvobs/socket/zvtcpsocket.h"

#include "zvobs/socket/zvtcpclient.h"
#include "zvobs/socket/zvtcpserver.h"

ZvTcpSocket::ZvTcpSocket(QObject* parent)
    : QObject(parent), m_client(new ZvTcpClient(this)), m_server(new ZvTcpServer(this)) {}

bool ZvTcpSocket::startServer(const QString& address, quint16 port) {
    m_serverMode = true;
    // A repeated start would otherwise add a second connection, and each payload would arrive
    // twice.
    connect(m_server, &ZvTcpServer::revData, this, &ZvTcpSocket::sigRecvData, Qt::UniqueConnection);
    return m_server->startServer(address, port);
}

bool ZvTcpSocket::startClient(const QString& address, quint16 port) {
    m_serverMode = false;
    connect(m_client, &ZvTcpClient::revData, this, &ZvTcpSocket::sigRecvData, Qt::UniqueConnection);
    return m_client->startClient(address, port);
}

void ZvTcpSocket::sendData(const QByteArray& bytes) {
    if (m_serverMode)
        m_server->sendData(bytes);
    else
        m_client->sendData(bytes);
}
