#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <mutex>

// One framed TCP connection (ZvSocket) on a thread of its own with its own event loop: either an
// accepted connection (a descriptor) or a connection it makes to a loopback address and port.
// Payloads to send cross to the thread by a queued signal; those sent before the connection is up
// wait for it. Received payloads come back as revData on the owner's thread.
class ZvServerThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 5000;

    explicit ZvServerThread(qintptr descriptor, QObject* parent = nullptr);
    ZvServerThread(const QString& address, quint16 port, QObject* parent = nullptr);
    // Ends the event loop, which closes the connection, and waits for the thread.
    ~ZvServerThread() override;

    // Sends one payload (an empty one is not sent).
    void sendData(const QByteArray& bytes);
    // Closes the connection and ends the thread's event loop.
    void stop();
    bool isConnected() const;

signals:
    void revData(QByteArray data);
    void sendDat(QByteArray data);
    void disconnectTCP(int descriptor);
    // The connection is up (emitted on the connection's thread).
    void connectionReady();

public slots:
    void recvData(QByteArray data);
    // The peer went away: logged, told, and the thread ends.
    void disconnectToHost();

protected:
    void run() override;

private:
    qint64 m_descriptor = -1;
    QString m_address;
    quint16 m_port = 0;
    mutable std::mutex m_sendLock;
    bool m_connected = false;
    QList<QByteArray> m_pending;
};
