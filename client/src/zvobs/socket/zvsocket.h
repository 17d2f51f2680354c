#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

// One TCP connection that carries length-prefixed frames: a 32-bit big-endian payload length, then
// the payload as a QDataStream writes a byte array (its own length again, then the bytes). Bytes
// after a complete frame stay for the next one.
class ZvSocket : public QTcpSocket {
    Q_OBJECT
public:
    // A peer may announce at most this many payload bytes; a longer frame ends the connection.
    static constexpr quint32 kMaxPayload = 1024 * 1024;

    // Adopts an accepted connection (see ZvServerThread).
    explicit ZvSocket(qintptr descriptor, QObject* parent = nullptr);
    // Starts connecting to a loopback address; anything else is refused with a log line.
    ZvSocket(const QString& address, quint16 port, QObject* parent = nullptr);

    static QByteArray frame(const QByteArray& payload);
    // Only literal loopback addresses ("127.0.0.1", "::1", ...): the frames are for this machine.
    static bool isLoopback(const QString& address);

    qintptr descriptor() const { return m_descriptor; }
    // Bytes received but not yet a whole frame.
    int bufferedBytes() const { return m_buffer.size(); }

signals:
    void revData(QByteArray data);

public slots:
    void recvData();
    void sendMsg(QByteArray msg);

private:
    qintptr m_descriptor = -1;
    QByteArray m_buffer;
};
