#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class ZvTcpClient;
class ZvTcpServer;

// Framed byte arrays to or from another program on this machine, as the server or as the client.
class ZvTcpSocket : public QObject {
    Q_OBJECT
public:
    explicit ZvTcpSocket(QObject* parent = nullptr);

    // Both false, with a log line, for an address that is not a loopback address.
    bool startServer(const QString& address, quint16 port);
    bool startClient(const QString& address, quint16 port);
    // Through the server in server mode, else through the client.
    void sendData(const QByteArray& bytes);

    ZvTcpServer* server() const { return m_server; }
    ZvTcpClient* client() const { return m_client; }

signals:
    void sigRecvData(QByteArray data);

private:
    ZvTcpClient* m_client;
    ZvTcpServer* m_server;
    bool m_serverMode = false;
};
