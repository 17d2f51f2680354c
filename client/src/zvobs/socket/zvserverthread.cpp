#include "zvobs/socket/zvserverthread.h"

#include <QDebug>
#include <memory>

#include "zvobs/socket/zvsocket.h"

ZvServerThread::ZvServerThread(qintptr descriptor, QObject* parent) : QThread(parent), m_descriptor(descriptor) {}

ZvServerThread::ZvServerThread(const QString& address, quint16 port, QObject* parent)
    : QThread(parent), m_address(address), m_port(port) {}

ZvServerThread::~ZvServerThread() {
    stop();
    wait();
    // The thread's last step is under this lock: taking it orders that step before the destruction
    // for the thread sanitizer, which does not see QThread::wait().
    std::lock_guard<std::mutex> joined(m_sendLock);
}

void ZvServerThread::sendData(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    std::lock_guard<std::mutex> locker(m_sendLock);
    if (!m_connected) {
        m_pending.append(bytes);
        return;
    }
    emit sendDat(bytes);
}

void ZvServerThread::stop() { quit(); }

bool ZvServerThread::isConnected() const {
    std::lock_guard<std::mutex> locker(m_sendLock);
    return m_connected;
}

void ZvServerThread::recvData(QByteArray data) { emit revData(data); }

void ZvServerThread::disconnectToHost() {
    qInfo() << "disconnect" << m_descriptor;
    emit disconnectTCP(int(m_descriptor));
    quit();
}

void ZvServerThread::run() {
    std::unique_ptr<ZvSocket> socket;
    if (m_port != 0) {
        socket.reset(new ZvSocket(m_address, m_port));
        // Loopback connections are made or refused at once; the wait is the thread's own.
        if (!socket->waitForConnected(kConnectTimeoutMs)) {
            qWarning() << "connect failed" << m_address << m_port << socket->errorString();
            return;
        }
        qInfo() << "connect success" << m_address << m_port;
    } else {
        socket.reset(new ZvSocket(m_descriptor));
        if (!socket->setSocketDescriptor(m_descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
            qWarning() << "socket: cannot adopt connection" << m_descriptor << socket->errorString();
            return;
        }
    }
    // The socket lives on this thread: its signals reach this object's slots queued, on the owner's
    // thread; disconnected is handled here, so the loop ends at once.
    connect(socket.get(), &QTcpSocket::disconnected, socket.get(), [this] { disconnectToHost(); });
    connect(socket.get(), &ZvSocket::revData, this, &ZvServerThread::recvData);
    connect(this, &ZvServerThread::sendDat, socket.get(), &ZvSocket::sendMsg);
    {
        std::lock_guard<std::mutex> locker(m_sendLock);
        m_connected = true;
        for (const QByteArray& bytes : qAsConst(m_pending)) socket->sendMsg(bytes);
        m_pending.clear();
    }
    emit connectionReady();
    // Bytes that came with the connection, before readyRead was watched.
    socket->recvData();
    exec();
    {
        std::lock_guard<std::mutex> locker(m_sendLock);
        m_connected = false;
    }
    socket->close();
}
