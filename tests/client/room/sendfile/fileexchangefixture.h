#pragma once

// What the file exchange tests share: this process is the teacher, signed on at the local web services
// and in a room of their signalling service; the peer program is the student who receives and
// announces files. Dialogs run modally as the classroom runs them and are answered from timers.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "../../wapper/signaltestlogin.h"
#include "../../widgets/demoschoolsession.h"
#include "../roompeer.h"
#include "clienttestmain.h"
#include "common/pathsettings.h"
#include "modalscript.h"
#include "wapper/opsendfile.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room61";

inline ZvSignalWrapper* bridge() { return ZvSignalWrapper::instance(); }

inline QByteArray patterned(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 977) & 0xff);
    return bytes;
}

inline QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Children by object name; buttons are looked up before the dialog renames them for their looks.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(name);
}
inline QString info(QWidget& dialog) { return child<QLabel>(dialog, "labelInfo")->text(); }

}  // namespace

class FileExchangeTest : public QObject {
protected:
    LocalWebServer server;
    SignalTestLogin self{"teacher1", 1};
    RoomPeer peer{kWaitMs};
    QTemporaryDir files;
    QTemporaryDir course;

    // Signs on, enters the room with the peer and points the course folder at a temporary one.
    void setUpRoom() {
        QVERIFY(useShortSignalTimings());
        const QString error = startAndSignOn(server, "teacher1", "orvaneTeach1");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
        initAllSignalOps();
        SignalOpBase::IsReceiveLock = true;
        const QString entered = enterRoomAsTeacher(&self, kRoom, kWaitMs);
        QVERIFY2(entered.isEmpty(), qPrintable(entered));
        QVERIFY(peer.start(server.selectUrl()));
        QVERIFY(peer.join("student1", "2", kRoom));
    }
    void resetCase() {
        PathSettings().setCourseDir(course.path());
        server.clearWebFaults();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
        return file.fileName();
    }
    // Puts a file into the upload store through the web API client; its address.
    QString storeFile(const QString& name, const QByteArray& bytes) {
        const QString path = writeFile(name, bytes);
        QSignalSpy done(ApiWrapper::instance(), &ApiWrapper::justUploadFinished);
        ApiWrapper::instance()->uploadDocument(path, "file", true);
        if (!QTest::qWaitFor([&] { return !done.isEmpty(); }, kWaitMs)) return QString();
        return done.first().value(1).toString();
    }
    // The peer announces a file; the announcement as this member's operation hands it on.
    QVariantList announce(const QString& name, const QString& url, int size) {
        QSignalSpy received(OpSendFile::instance(), &OpSendFile::fileRecieved);
        const QJsonObject data{{"name", name}, {"url", url}, {"size", size}};
        peer.command("rpc 107 " + QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
        QTest::qWaitFor([&] { return !received.isEmpty(); }, kWaitMs);
        return received.value(0);
    }
    // The type-107 payloads the peer received since `from`, once `atLeast` of them arrived and then a
    // later chat of this member did. The chat is the barrier for payloads that must not come; it is not
    // one for those that must, since a call and a chat travel as separate requests.
    QList<QVariantMap> fileOpsAtPeerSince(int from, int atLeast = 0) {
        QTest::qWaitFor([&] { return peer.rpcsSince(from, 107).size() >= atLeast; }, kWaitMs);
        const int chats = peer.count("CHAT ");
        bridge()->sendChatMsg("marker");
        if (!QTest::qWaitFor([&] { return peer.count("CHAT ") > chats; }, kWaitMs)) return {{{"error", "no marker"}}};
        QList<QVariantMap> payloads;
        for (const QByteArray& message : peer.rpcsSince(from, 107))
            payloads << QJsonDocument::fromJson(message).object().toVariantMap().value("data").toMap();
        return payloads;
    }
};
