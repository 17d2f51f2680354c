#include "ovsingleapplication.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// The user's runtime folder ($XDG_RUNTIME_DIR), else the temporary folder.
QString runtimeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace

OvSingleApplication::OvSingleApplication(int& argc, char** argv, const QString& appId, const QString& folder)
    : QApplication(argc, argv),
      m_folder(folder.isEmpty() ? runtimeFolder() : folder),
      m_appId(appId),
      m_lock(new QLockFile(lockPath())) {
    // Only a lock whose process has gone is stale; a running instance keeps it however old it is.
    m_lock->setStaleLockTime(0);
    m_running = !m_lock->tryLock(0);
    if (!m_running) listen();
}

OvSingleApplication::~OvSingleApplication() {
    if (m_server) m_server->close();
    m_lock->unlock();
}

QString OvSingleApplication::lockPath() const { return m_folder + "/" + m_appId + ".lock"; }

QString OvSingleApplication::serverName() const { return m_folder + "/" + m_appId + ".socket"; }

void OvSingleApplication::listen() {
    // A socket file left by a dead instance would refuse the listen.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName())) {
        qWarning() << "Single instance: cannot listen on" << serverName() << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &OvSingleApplication::readConnection);
}

void OvSingleApplication::readConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            QString text;
            in >> text;
            if (!in.commitTransaction()) return;
            socket->write("\1");
            socket->flush();
            emit messageReceived(text);
        });
    }
}

bool OvSingleApplication::sendMessage(const QString& text, int timeoutMs) {
    if (!m_running) return false;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(deadline.remainingTime())) return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << text;
    socket.write(bytes);
    // The running instance answers one byte once it has the whole text.
    return socket.waitForBytesWritten(deadline.remainingTime()) && socket.waitForReadyRead(deadline.remainingTime());
}
