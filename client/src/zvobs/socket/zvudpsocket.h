#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>
#include <atomic>
#include <mutex>

class QUdpSocket;

// Datagrams to and from another program on this machine: bound to the loopback address on the local
// port (shared with other sockets), sent to the loopback address at the remote port.
class ZvUdpSocket : public QThread {
    Q_OBJECT
public:
    explicit ZvUdpSocket(QObject* parent = nullptr);
    ~ZvUdpSocket() override;

    // Binds to the loopback address on `localPort` (0: any free port); false when binding fails.
    bool startUdp(quint16 localPort, quint16 remotePort);
    void sendData(const QByteArray& bytes);
    void pushData(const QByteArray& bytes) { sendData(bytes); }
    // Ends the thread's sending loop.
    void stop();
    // The bound port, 0 before startUdp().
    quint16 localPort() const;

signals:
    void sigRecvData(QByteArray data);

public slots:
    void recvData();

protected:
    void run() override;

private:
    QUdpSocket* m_socket = nullptr;
    std::mutex m_queueLock;
    QList<QByteArray> m_queue;
    // The thread's loop sends queued datagrams while this is set; nothing sets it so far.
    std::atomic<bool> m_running{false};
    quint16 m_localPort = 0;
    quint16 m_remotePort = 0;
};
