#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class ZvServerThread;

// Listens on a loopback address and serves each accepted connection on a ZvServerThread; sends go to
// the last connection accepted.
class ZvTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit ZvTcpServer(QObject* parent = nullptr);

    // False, with a log line, for an address that is not a loopback address, or when listening fails.
    bool startServer(const QString& address, quint16 port);
    void sendData(const QByteArray& bytes);
    ZvServerThread* currentConnection() const;

signals:
    void revData(QByteArray data);
    void disconnectTCP(int descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QPointer<ZvServerThread> m_current;
};
