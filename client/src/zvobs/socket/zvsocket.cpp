/*
 * Splits the incoming byte stream into frames and wraps outgoing payloads in the same layout.
 * Received bytes gather in one buffer, since TCP may cut or join frames anywhere, and each
 * complete payload is emitted on its own.
 */
#include "zvobs/socket/zvsocket.h"

#include <QDataStream>
#include <QDebug>
#include <QHostAddress>
#include <QtEndian>

namespace {
constexpr int kHeaderSize = 8;
constexpr quint32 kNullArray = 0xFFFFFFFF;
}  // namespace

ZvSocket::ZvSocket(qintptr descriptor, QObject* parent) : QTcpSocket(parent), m_descriptor(descriptor) {
    connect(this, &QTcpSocket::readyRead, this, &ZvSocket::recvData);
}

ZvSocket::ZvSocket(const QString& address, quint16 port, QObject* parent) : QTcpSocket(parent) {
    connect(this, &QTcpSocket::readyRead, this, &ZvSocket::recvData);
    if (!isLoopback(address)) {
        qWarning() << "socket: refused to connect to" << address << "- loopback addresses only";
        return;
    }
    connectToHost(QHostAddress(address), port, QIODevice::ReadWrite);
}

bool ZvSocket::isLoopback(const QString& address) {
    const QHostAddress host(address);
    return !host.isNull() && host.isLoopback();
}

QByteArray ZvSocket::frame(const QByteArray& payload) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The length goes out twice, once here and once by QDataStream: 5 payload bytes make a 13-byte
    // frame.
    out << quint32(payload.size()) << payload;
    return bytes;
}

void ZvSocket::recvData() {
    if (bytesAvailable() <= 0) return;
    m_buffer += readAll();
    while (m_buffer.size() >= kHeaderSize) {
        const auto* header = reinterpret_cast<const uchar*>(m_buffer.constData());
        const quint32 length = qFromBigEndian<quint32>(header);
        const quint32 arrayLength = qFromBigEndian<quint32>(header + 4);
        // QDataStream writes a null byte array with the length 0xFFFFFFFF, so an empty payload has
        // two valid forms.
        const bool consistent = arrayLength == length || (length == 0 && arrayLength == kNullArray);
        // The limit is checked before the length is used below, which keeps the sum with the
        // header size and the casts to int from overflowing.
        if (length > kMaxPayload || !consistent) {
            qWarning() << "socket: bad frame header" << length << arrayLength << "- connection closed";
            m_buffer.clear();
            abort();
            return;
        }
        if (quint32(m_buffer.size()) < kHeaderSize + length) return;
        const QByteArray payload = m_buffer.mid(kHeaderSize, int(length));
        // Removed before the signal, so a slot that runs during the emit finds the buffer at a
        // frame boundary.
        m_buffer.remove(0, kHeaderSize + int(length));
        emit revData(payload);
    }
}

void ZvSocket::sendMsg(QByteArray msg) {
    const QByteArray bytes = frame(msg);
    if (write(bytes) < bytes.size()) qWarning() << "write failed";
}
