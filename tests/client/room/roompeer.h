#pragma once

// The other member of a classroom test: the signalling tests' peer program, driven by commands on its
// standard input; what it prints is kept line by line.

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include "clienttestmain.h"
#include "wapper/opflower.h"
#include "wapper/zvsignalwrapper.h"

// This process's signalling bridge logs in with `self` and enters `room` as teacher1. Empty when it
// did, else what failed.
inline QString enterRoomAsTeacher(ZvSdkLoginInfo* self, const QString& room, int waitMs) {
    ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
    QSignalSpy login(bridge, &ZvSignalWrapper::loginResult);
    bridge->login(self);
    if (!QTest::qWaitFor([&] { return !login.isEmpty(); }, waitMs)) return "no log-in result";
    if (!login.first().value(0).toBool()) return "log-in failed: " + login.first().value(1).toString();
    QSignalSpy joined(bridge, &ZvSignalWrapper::loginRoomResult);
    bridge->joinRoom(
        {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", room}, {"roomName", "1"}});
    if (!QTest::qWaitFor([&] { return !joined.isEmpty(); }, waitMs)) return "no room result";
    if (!joined.first().value(0).toBool()) return "room refused: " + joined.first().value(1).toString();
    return QString();
}

class RoomPeer : public QObject {
public:
    explicit RoomPeer(int waitMs) : m_waitMs(waitMs) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
            while (m_process.canReadLine()) m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
    }
    ~RoomPeer() override { stop(); }

    // With `mediaUrl` the peer plays the room's streams from that media service.
    bool start(const QString& selectUrl, const QString& mediaUrl = QString()) {
        QStringList arguments{selectUrl};
        if (!mediaUrl.isEmpty()) arguments << mediaUrl;
        m_process.start(SIGNAL_PEER_PATH, arguments + peerSignalTimingsArguments());
        // A start from a process of many threads took over 20 s under the thread sanitizer on a
        // loaded machine.
        return m_process.waitForStarted(qMax(m_waitMs, kStartLimitMs));
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(m_waitMs)) m_process.kill();
    }

    // Sends one command and waits until the peer has carried it out.
    bool command(const QString& line) {
        const int before = count("DONE ");
        m_process.write((line + '\n').toUtf8());
        return QTest::qWaitFor([&] { return count("DONE ") > before; }, m_waitMs);
    }
    // The peer joins `room` with `role` ("-": none) and this member sees it enter.
    bool join(const QString& account, const QString& role, const QString& room) {
        const int from = m_lines.size();
        QSignalSpy in(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserIn);
        if (!command(QString("login %1 %2 %3").arg(account, role, room))) return false;
        return QTest::qWaitFor([&] { return since(from, "JOINED 1").size() == 1 && in.count() >= 1; }, m_waitMs);
    }
    bool leave() {
        QSignalSpy out(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserOut);
        return command("leave") && QTest::qWaitFor([&] { return out.count() >= 1; }, m_waitMs);
    }

    int lineCount() const { return m_lines.size(); }
    // The lines since `from` that start with `prefix`.
    QStringList since(int from, const QString& prefix) const {
        QStringList found;
        for (int i = from; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(prefix)) found << m_lines[i];
        return found;
    }
    int count(const QString& prefix) const { return since(0, prefix).size(); }
    // The messages of the room operations of `type` the peer received since `from`.
    QList<QByteArray> rpcsSince(int from, qint64 type) const {
        QList<QByteArray> messages;
        for (const QString& line : since(from, QString("RPC %1 ").arg(type)))
            messages << QByteArray::fromBase64(line.section(' ', 2).toLatin1());
        return messages;
    }
    // The messages of this member reach the peer in order: once a flower it sends (as a teacher: the
    // peer takes flowers from teachers only) has arrived, every earlier message has arrived too.
    bool heardEverythingSentBefore() {
        const int from = lineCount();
        OpFlower::playFlower();
        return QTest::qWaitFor([&] { return !rpcsSince(from, 108).isEmpty(); }, m_waitMs);
    }

private:
    static constexpr int kStartLimitMs = 120000;
    const int m_waitMs;
    QProcess m_process;
    QStringList m_lines;
};
