// The other member of the signalling tests: a program on the client's base library that logs in
// and joins as it is told, sends on command and prints what it receives, one line each.
//
// Arguments: the server-select address, optionally the media service's address and the camera
// streams' size ("320x180"); anywhere, "--timings NAME=MS,..." sets the signalling periods
// (zuva::ZvSignalSdk::configureTimings; the program ends with status 2 when they are refused). It runs in an
// application folder and configuration home of its own. Commands on standard input, one per line:
//   login ACCOUNT ROLE ROOM      log in and join (prints "LOGIN ok error" and "JOINED ok error");
//                                ROLE "-" joins with no "role" in the room map
//   rpc TYPE JSON                send a room operation through the bridge
//   shot TYPE KEY JSON           send a room operation kept as a snapshot
//   unshot KEY                   remove a snapshot
//   raw TYPE TEXT                send TEXT as the message unchanged (forged envelopes)
//   changeTo PAGEID | pageInfo JSON | lock 0|1 | removePageInfo DOCID   operation send functions
//   chat TEXT                    a chat message
//   burst TYPE COUNT             COUNT room operations {"n": 0 .. COUNT-1} back to back
//   leave                        leave the room (prints "MARK n" for each leaving step's marker)
//   devices FACE MAIN MIC        save these device indexes as the chosen face and main camera and microphone
//   publish                      publish the own streams through the media bridge (prints "PUBLISHED" when
//                                it returns)
//   unpublish                    stop them (prints "UNPUBLISHED")
//   mictest                      start the microphone test on the first microphone (prints "MICTEST ok")
//   play STREAMID                start playing a stream id ("<aid>_<vid>") as the room's streams are played
//   keep SLOT DIR                write every later frame of the slot to DIR as N.i420 (planes packed)
//                                and print "KEPT SLOT N WIDTHxHEIGHT MS" (MS: when the frame arrived, in
//                                ms of the machine's monotonic clock, which other processes share); "keep
//                                SLOT" alone stops
//   quit                         quit the event loop at once, whatever runs (the SDKs end on aboutToQuit)
// Printed: "RPC TYPE base64-of-message", "CHAT compact-json", "LOGIN", "JOINED", "IN" and "OUT" when
// another member enters or leaves, "RESULT SLOT ok code" for each result of a stream slot, "FRAME SLOT
// WIDTHxHEIGHT" for the first frame of each slot, "MEAN SLOT Y U V" (each plane's mean) for every
// 15th frame from the first, "END SLOT" when the slot's stream has ended, "DONE n" after each command.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <list>
#include <string>

#include "../media/mediatestprofiles.h"
#include "../signaltestlogin.h"
#include "Sdk/v3/entity/rpc.h"
#include "Sdk/zvsignalsdk.h"
#include "common/clientservices.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "settings/devicesettings.h"
#include "wapper/opchangecurrentwidget.h"
#include "wapper/opdocpage.h"
#include "wapper/oplockclient.h"
#include "wapper/sdkshutdown.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvmediawrapperprivate.h"
#include "wapper/zvsignalwrapper.h"
#include "zvmediasdk.h"
#include "zvsdkowner.h"

namespace {

constexpr int kMediaStopLimitMs = 20000;

void say(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class RawPrinter : public zuva::RpcListener {
public:
    void onRpcReceive(const zuva::Rpc& rpc) override {
        say(QString("RPC %1 %2")
                .arg(rpc.getType())
                .arg(QString(QByteArray::fromStdString(rpc.getMessage()).toBase64())));
    }
};

QVariantMap mapOf(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap(); }

constexpr int kMeanEveryFrames = 15;

// Where the frames of a slot are kept (the "keep" command); none when empty.
QHash<QString, QString>& keptFolders() {
    static QHash<QString, QString> folders;
    return folders;
}

void keepFrame(const QString& slot, const VideoFrame& picture) {
    static QHash<QString, int> kept;
    // Read before the file is written: a bench takes it as the frame's arrival.
    const qint64 arrivedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const QString folder = keptFolders().value(slot);
    if (folder.isEmpty()) return;
    const int n = kept[slot]++;
    QFile file(QString("%1/%2.i420").arg(folder).arg(n));
    if (!file.open(QIODevice::WriteOnly)) return;
    for (int plane = 0; plane < VideoFrame::kPlaneCount; ++plane) {
        const int width = plane == 0 ? picture.width() : picture.width() / 2;
        const int height = plane == 0 ? picture.height() : picture.height() / 2;
        for (int row = 0; row < height; ++row)
            file.write(reinterpret_cast<const char*>(picture.constBits(plane)) + row * picture.bytesPerLine(plane),
                       width);
    }
    file.close();
    say(QString("KEPT %1 %2 %3x%4 %5").arg(slot).arg(n).arg(picture.width()).arg(picture.height()).arg(arrivedMs));
}

// "Y U V": the mean of each plane of an I420 picture.
QString meanOfPlanes(const VideoFrame& picture) {
    QStringList means;
    for (int plane = 0; plane < VideoFrame::kPlaneCount; ++plane) {
        const int width = plane == 0 ? picture.width() : picture.width() / 2;
        const int height = plane == 0 ? picture.height() : picture.height() / 2;
        const uchar* bits = picture.constBits(plane);
        qint64 sum = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) sum += bits[row * picture.bytesPerLine(plane) + column];
        means << QString::number(width * height > 0 ? sum / (qint64(width) * height) : 0);
    }
    return means.join(' ');
}

// Prints the media bridge's results, the first frame of each slot, the mean of every 15th and the
// end of each slot's stream.
void reportMedia(ZvMediaWrapper* media, QObject* context) {
    const auto result = [](const char* slot) {
        return
            [slot](bool ok, const QString&, int code) { say(QString("RESULT %1 %2 %3").arg(slot).arg(ok).arg(code)); };
    };
    QObject::connect(media, &ZvMediaWrapper::teacherFaceResult, context, result("teacherFace"));
    QObject::connect(media, &ZvMediaWrapper::teacherMainResult, context, result("teacherMain"));
    QObject::connect(media, &ZvMediaWrapper::studentFaceResult, context, result("studentFace"));
    QObject::connect(media, &ZvMediaWrapper::studentMainResult, context, result("studentMain"));
    static QHash<QString, int>* const framed = new QHash<QString, int>;
    const auto frame = [](const char* slot) {
        return [slot](const VideoFrame& picture) {
            const int count = (*framed)[slot]++;
            if (count == 0) say(QString("FRAME %1 %2x%3").arg(slot).arg(picture.width()).arg(picture.height()));
            if (count % kMeanEveryFrames == 0) say(QString("MEAN %1 %2").arg(slot, meanOfPlanes(picture)));
            keepFrame(slot, picture);
        };
    };
    QObject::connect(media, &ZvMediaWrapper::teacherFaceFrame, context, frame("teacherFace"));
    QObject::connect(media, &ZvMediaWrapper::teacherMainFrame, context, frame("teacherMain"));
    QObject::connect(media, &ZvMediaWrapper::studentFaceFrame, context, frame("studentFace"));
    QObject::connect(media, &ZvMediaWrapper::studentMainFrame, context, frame("studentMain"));
    QObject::connect(media, &ZvMediaWrapper::videoFrame, context, frame("video"));
    const auto ended = [](const char* slot) { return [slot] { say(QString("END %1").arg(slot)); }; };
    QObject::connect(media, &ZvMediaWrapper::teacherFaceDestroy, context, ended("teacherFace"));
    QObject::connect(media, &ZvMediaWrapper::teacherMainDestroy, context, ended("teacherMain"));
    QObject::connect(media, &ZvMediaWrapper::studentFaceDestroy, context, ended("studentFace"));
    QObject::connect(media, &ZvMediaWrapper::studentMainDestroy, context, ended("studentMain"));
    QObject::connect(media, &ZvMediaWrapper::videoDestroy, context, ended("video"));
}

// Plays and publishes end before the program does: the library's workers must not outlive it.
void stopMedia() {
    ZvMediaWrapper::instance()->stopPublish();
    QDeadlineTimer stops(kMediaStopLimitMs);
    while (ZvMediaWrapper::instance()->privatePart()->isStopping() && !stops.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    sdk->stopAllPlay();
    QDeadlineTimer deadline(kMediaStopLimitMs);
    while (!sdk->isStopAllFinished() && !deadline.hasExpired()) QThread::msleep(10);
}

}  // namespace

int main(int argc, char** argv) {
    const zuva::ZvSdkOwner sdkOwner;
    QCoreApplication app(argc, argv);
    const ClientServices services;
    QStringList arguments = app.arguments();
    const int timingsAt = arguments.indexOf("--timings");
    if (timingsAt > 0) {
        if (!zuva::ZvSignalSdk::configureTimings(arguments.value(timingsAt + 1).toStdString())) {
            std::fprintf(stderr, "signal_test_peer: timings refused\n");
            return 2;
        }
        arguments.erase(arguments.begin() + timingsAt,
                        arguments.begin() + std::min(timingsAt + 2, int(arguments.size())));
    }
    QTemporaryDir applicationFolder;
    if (!applicationFolder.isValid()) return 1;
    setAppDataPathForTesting(applicationFolder.path());
    qputenv("XDG_CONFIG_HOME", applicationFolder.filePath("config").toUtf8());
    if (!arguments.value(2).isEmpty())
        MOption::instance()->setOption(arguments.value(2), ServerConfig::kMediaUrl, ServerConfig::kGroup);
    if (!arguments.value(3).isEmpty()) setCameraProfiles(arguments.value(3));
    // Only the markers of leaving a room are printed; they tell which steps a member took.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        static const QRegularExpression marker("^(\\d)~{17}`$");
        const QRegularExpressionMatch match = marker.match(text);
        if (match.hasMatch()) say("MARK " + match.captured(1));
    });
    // As the client does: the SDKs end as the event loop does.
    shutDownSdksOnQuit(&app);
    SignalSettings::setForTests({arguments.value(1), QString(32, 'a'), {}});
    initAllSignalOps();
    ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    reportMedia(media, &app);
    RawPrinter printer;
    zuva::ZvSignalSdk::getInstance()->addRpcListener(&printer);
    // Every log-in stays alive: the bridge keeps the last one and the library's threads may still read it.
    std::list<SignalTestLogin> logins;
    QVariantMap room;
    int done = 0;

    QObject::connect(bridge, &ZvSignalWrapper::loginResult, &app, [&](bool ok, const QString& error) {
        say(QString("LOGIN %1 %2").arg(ok).arg(error));
        if (ok) bridge->joinRoom(room);
    });
    QObject::connect(bridge, &ZvSignalWrapper::loginRoomResult, &app,
                     [](bool ok, const QString& error) { say(QString("JOINED %1 %2").arg(ok).arg(error)); });
    QObject::connect(bridge, &ZvSignalWrapper::otherUserIn, &app, [] { say("IN"); });
    QObject::connect(bridge, &ZvSignalWrapper::otherUserOut, &app, [] { say("OUT"); });
    QObject::connect(bridge, &ZvSignalWrapper::chatMsgArrived, &app, [](const QJsonObject& record) {
        say("CHAT " + QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    });

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string raw;
        if (!std::getline(std::cin, raw)) {
            // The end of input stays readable: without this, the stop's event loop would come back
            // here again and again.
            input.setEnabled(false);
            stopMedia();
            app.quit();
            return;
        }
        const QString line = QString::fromStdString(raw);
        const QString command = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1);
        if (command == "login") {
            const QString role = line.section(' ', 2, 2);
            SignalTestLogin* login = &logins.emplace_back(line.section(' ', 1, 1), role.toInt());
            room = {{"nickname", "Nick " + login->userId()},
                    {"userId", login->userId()},
                    {"roomId", line.section(' ', 3, 3)},
                    {"roomName", "1"}};
            if (role != "-") room.insert("role", login->loginRole());
            bridge->login(login);
        } else if (command == "rpc") {
            bridge->sendRpc(rest.section(' ', 0, 0).toLongLong(), mapOf(rest.section(' ', 1)));
        } else if (command == "shot") {
            bridge->sendRpcShot(rest.section(' ', 0, 0).toLongLong(), rest.section(' ', 1, 1),
                                mapOf(rest.section(' ', 2)));
        } else if (command == "unshot") {
            bridge->removeRpcShot(rest);
        } else if (command == "raw") {
            zuva::ZvSignalSdk::getInstance()->sendBroadcastRpc(rest.section(' ', 1).toStdString(),
                                                               rest.section(' ', 0, 0).toLongLong(), 0, nullptr);
        } else if (command == "changeTo") {
            OpChangeCurrentWidget::changeTo(rest);
        } else if (command == "pageInfo") {
            OpDocPage::sendPageInfo(mapOf(rest));
        } else if (command == "removePageInfo") {
            OpDocPage::removePageInfo(rest);
        } else if (command == "lock") {
            OpLockClient::lock(rest == "1");
        } else if (command == "burst") {
            const qint64 type = rest.section(' ', 0, 0).toLongLong();
            const int count = rest.section(' ', 1, 1).toInt();
            for (int n = 0; n < count; ++n) bridge->sendRpc(type, {{"n", n}});
        } else if (command == "chat") {
            bridge->sendChatMsg(rest);
        } else if (command == "quit") {
            // Whatever runs: the SDKs' shut-down ends it.
            app.quit();
            return;
        } else if (command == "mictest") {
            const std::vector<zuva::ZvDeviceInfo> microphones = zuva::ZvMediaSdk::getMicList();
            const bool started =
                !microphones.empty() && zuva::ZvMediaSdk::getInstance()->startMicTest(microphones.front());
            say(QString("MICTEST %1").arg(started));
        } else if (command == "play") {
            // Plays the stream id given, as a member's stream is played.
            zuva::ZvMediaProfile profile;
            profile.setMediaType(zuva::MediaType_AudioVideo);
            zuva::ZvMediaSdk::getInstance()->startPlay(rest.toStdString(), profile);
        } else if (command == "keep") {
            keptFolders()[line.section(' ', 1, 1)] = line.section(' ', 2, 2);
        } else if (command == "leave") {
            bridge->leaveRoom();
        } else if (command == "devices") {
            DeviceSettings settings{QString()};
            settings.setFaceCamera(line.section(' ', 1, 1).toInt());
            settings.setMainCamera(line.section(' ', 2, 2).toInt());
            settings.setMic(line.section(' ', 3, 3).toInt());
            settings.save();
        } else if (command == "publish" || command == "unpublish") {
            // Done once the bridge has every result, or has stopped every publish.
            const bool publish = command == "publish";
            auto* once = new QObject(&app);
            const auto finished = [&done, once, publish] {
                say(publish ? "PUBLISHED" : "UNPUBLISHED");
                say(QString("DONE %1").arg(++done));
                once->deleteLater();
            };
            if (publish) {
                QObject::connect(media, &ZvMediaWrapper::publishFinished, once, finished);
                media->startPublish();
            } else {
                QObject::connect(media, &ZvMediaWrapper::publishStopped, once, finished);
                media->stopPublish();
            }
            return;
        }
        say(QString("DONE %1").arg(++done));
    });
    return app.exec();
}
