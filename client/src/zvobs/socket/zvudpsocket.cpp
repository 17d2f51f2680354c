/*
 * Exchanges datagrams with another program over the loopback address. startUdp() comes first: it
 * makes the socket through which sendData() writes and recvData() reads, both driven by the
 * owner's event loop. The thread's run() has a socket of its own on the same port and empties the
 * locked queue at a steady pace.
 */
#include "zvobs/socket/zvudpsocket.h"

#include <QDebug>
#include <QUdpSocket>
#include <memory>

#include "zvobs/socket/zvsocket.h"

namespace {
constexpr int kSendPauseMs = 4;
constexpr int kStopRounds = 15;
constexpr int kStopRoundMs = 100;
// Both flags are needed for m_socket and the thread's own socket to hold the same port.
constexpr auto kBindMode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
}  // namespace

ZvUdpSocket::ZvUdpSocket(QObject* parent) : QThread(parent) {}

ZvUdpSocket::~ZvUdpSocket() {
    stop();
    wait();
}

bool ZvUdpSocket::startUdp(quint16 localPort, quint16 remotePort) {
    m_localPort = localPort;
    m_remotePort = remotePort;
    // A second start drops the earlier socket together with its connection; deleting null does
    // nothing.
    delete m_socket;
    m_socket = new QUdpSocket(this);
    const bool bound = m_socket->bind(QHostAddress::LocalHost, localPort, kBindMode);
    qInfo() << "udp:" << localPort << (bound ? "true" : "false");
    if (!bound) {
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &ZvUdpSocket::recvData);
    return true;
}

quint16 ZvUdpSocket::localPort() const { return m_socket ? m_socket->localPort() : 0; }

void ZvUdpSocket::sendData(const QByteArray& bytes) {
    if (!m_socket || bytes.isEmpty()) return;
    const qint64 written = m_socket->writeDatagram(bytes, QHostAddress::LocalHost, m_remotePort);
    qDebug() << "send data;" << written;
    // A failed write returns -1, so it differs from the size as well.
    if (written != bytes.size()) qWarning() << "send data failed" << m_socket->errorString();
}

void ZvUdpSocket::recvData() {
    qDebug() << "recvData";
    while (m_socket && m_socket->hasPendingDatagrams()) {
        QByteArray datagram(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
        const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size());
        if (read == datagram.size())
            emit sigRecvData(datagram);
        else
            qWarning() << "read data failed" << m_socket->errorString();
    }
}

void ZvUdpSocket::stop() {
    m_running = false;
    // Waits at most 15 times 100 ms, 1.5 s in all, and less when the loop ends sooner.
    for (int round = 0; round < kStopRounds && isRunning(); ++round) wait(kStopRoundMs);
}

void ZvUdpSocket::run() {
    auto socket = std::make_unique<QUdpSocket>();
    const bool bound = socket->bind(QHostAddress::LocalHost, m_localPort, kBindMode);
    qInfo() << "udp:" << m_localPort << (bound ? "true" : "false");
    while (m_running) {
        QByteArray datagram;
        {
            // The lock covers only the take, not the send or the pause.
            std::lock_guard<std::mutex> locker(m_queueLock);
            if (!m_queue.isEmpty()) datagram = m_queue.takeFirst();
        }
        if (bound && !datagram.isEmpty()) socket->writeDatagram(datagram, QHostAddress::LocalHost, m_remotePort);
        msleep(kSendPauseMs);
    }
    socket->close();
}
