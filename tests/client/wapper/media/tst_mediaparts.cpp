// The media bridge's parts that need no media service: frames, the frame mailbox and PCM ring, stream
// slots, media log files and the bounded stop poll. On QCoreApplication (base library).
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "clienttestmain.h"
#include "wapper/latestframemailbox.h"
#include "wapper/videoframe.h"
#include "wapper/zvmediawrapperlog.h"
#include "wapper/zvmediawrapperpoll.h"
#include "wapper/zvmediawrapperslots.h"
#include "zvlog/logredactor.h"

// Drives the media helper classes directly, with pictures, PCM blocks and stream ids made up here,
// so no media service takes part. The small builders give each picture or block a known colour or
// number, by which the tests recognise it after it has passed through a frame, the mailbox or the
// ring. Slot tests announce or set ids in a fresh table and then look them up; log tests write to
// a temporary folder and read the files back. Two tests use real threads to check ordering and
// counting, and the poll tests rely on the running event loop.
Q_DECLARE_METATYPE(MediaStreamSlots::Slot)
Q_DECLARE_METATYPE(MediaStreamSlots::Login)

namespace {

using Slot = MediaStreamSlots::Slot;
using Login = MediaStreamSlots::Login;

// An I420 picture of one colour.
QByteArray solidI420(int width, int height, uchar y, uchar u, uchar v) {
    const int luma = width * height;
    QByteArray data(int(VideoFrame::requiredSize(width, height)), char(y));
    // The buffer starts out filled with Y and the chroma ranges are then overwritten. For 6 x 4,
    // luma is 24, so U fills bytes 24 to 29 and V runs from byte 30 to the end, the same offsets
    // that frameLayout expects.
    std::fill(data.begin() + luma, data.begin() + luma + luma / 4, char(u));
    std::fill(data.begin() + luma + luma / 4, data.end(), char(v));
    return data;
}

// A 2 x 2 picture that carries a number in its first bytes.
VideoFrame numberedFrame(int number) {
    QByteArray data(int(VideoFrame::requiredSize(2, 2)), '\0');
    // A 2 x 2 picture has four luma bytes, just enough for a 4-byte int, so numberOf can read the
    // number back from plane 0 alone.
    std::memcpy(data.data(), &number, sizeof number);
    return VideoFrame(data, 2, 2);
}

// The frame must be valid: an empty one has a null constBits(0), and the copy would read from it.
int numberOf(const VideoFrame& frame) {
    int number = -1;
    std::memcpy(&number, frame.constBits(0), sizeof number);
    return number;
}

// The number fills all four bytes, so a block is recognised by comparing its whole data. It has to
// fit in a char.
PcmBlock numberedBlock(int number) { return PcmBlock{QByteArray(4, char(number)), 1, 48000}; }

// Has no anchors or brackets of its own, because it is placed inside the patterns for both line
// formats. It checks the digit groups and separators, not whether the date is a real one.
const QString kLineTime = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d-\\d{3}";

}  // namespace

// Qt Test runs the private slots in the order declared here, and one with a matching _data slot
// once for each row of that table. The class has no data members, so each test builds its own
// objects and does not depend on an earlier one.
class MediaPartsTest : public QObject {
    Q_OBJECT
private slots:
    void frameLayout();
    void shortOrEmptyFramesAreEmpty_data();
    void shortOrEmptyFramesAreEmpty();
    void frameCopiesShareTheBytes();
    void frameToImage_data();
    void frameToImage();

    void mailboxHoldsOnlyTheNewestFrame();
    void mailboxUnderAWriterThread();
    void pcmRingDropsTheOldestAndCountsIt();

    void announcedStreamsSortIntoSlots_data();
    void announcedStreamsSortIntoSlots();
    void classTeacherFaceIsKeptEvenWhenOwn();
    void deliveryOrderAndLogins_data();
    void deliveryOrderAndLogins();
    void endedStreamKeepsItsSlot();
    void clearEmptiesOnlyTheSameId();

    void logLineFormats();
    void logRunPathAndFolder();
    void logLinesOfManyThreadsNeverMix();
    void logLinesAreRedacted();

    void pollReturnsWhenTheConditionEnds();
    void pollGivesUpAtItsLimit();
};

// ---- frames ----

void MediaPartsTest::frameLayout() {
    // 6 x 4 gives 24 luma bytes and two chroma planes of 3 x 2, 6 bytes each: offsets 0, 24 and
    // 30, and 36 bytes in all.
    const QByteArray bytes(36, '\x10');
    const VideoFrame frame(bytes, 6, 4);
    QVERIFY(frame.isValid());
    QCOMPARE(frame.width(), 6);
    QCOMPARE(frame.height(), 4);
    QCOMPARE(frame.planeOffset(0), 0);
    QCOMPARE(frame.planeOffset(1), 24);
    QCOMPARE(frame.planeOffset(2), 30);
    QCOMPARE(frame.bytesPerLine(0), 6);
    QCOMPARE(frame.bytesPerLine(1), 3);
    QCOMPARE(frame.bytesPerLine(2), 3);
    // There are three planes, numbered 0 to 2. An index past them gets a stride of 0 and a null
    // pointer instead of an address beyond the data.
    QCOMPARE(frame.bytesPerLine(3), 0);
    QVERIFY(frame.constBits(3) == nullptr);
    // Over the very bytes it was given.
    QCOMPARE(frame.constBits(0), reinterpret_cast<const uchar*>(bytes.constData()));
    QCOMPARE(frame.constBits(2), reinterpret_cast<const uchar*>(bytes.constData()) + 30);
}

void MediaPartsTest::shortOrEmptyFramesAreEmpty_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("one byte short") << 35 << 6 << 4;
    QTest::newRow("no bytes") << 0 << 6 << 4;
    QTest::newRow("zero width") << 36 << 0 << 4;
    // 6 * -4 is negative, so a check that only compares the byte count with the required size
    // would accept this frame.
    QTest::newRow("negative height") << 36 << 6 << -4;
    // 65536 * 65536 is 2^32, which becomes 0 when cut to 32 bits; 36 bytes would then look like
    // enough.
    QTest::newRow("size beyond int") << 36 << 65536 << 65536;
}

void MediaPartsTest::shortOrEmptyFramesAreEmpty() {
    QFETCH(int, size);
    QFETCH(int, width);
    QFETCH(int, height);
    const VideoFrame frame(QByteArray(size, '\0'), width, height);
    // A refused frame also forgets the dimensions it was given: the width reads 0 even in the rows
    // that passed 6, so a caller cannot loop over pixels that are not there.
    QVERIFY(!frame.isValid());
    QCOMPARE(frame.width(), 0);
    QVERIFY(frame.constBits(0) == nullptr);
    QVERIFY(frame.toImage().isNull());
}

void MediaPartsTest::frameCopiesShareTheBytes() {
    const VideoFrame frame(solidI420(640, 360, 16, 128, 128), 640, 360);
    const VideoFrame copy = frame;
    // Equal addresses, not equal contents, show that no bytes were copied. At 640 x 360 a copy
    // would cost 345600 bytes per frame.
    QCOMPARE(copy.constBits(0), frame.constBits(0));
    // Queued signal connections carry their arguments by metatype, as a QVariant does, so the
    // bytes must stay shared on this way too.
    const QVariant carried = QVariant::fromValue(frame);
    QCOMPARE(carried.value<VideoFrame>().constBits(1), frame.constBits(1));
}

void MediaPartsTest::frameToImage_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<QSize>("size");
    QTest::newRow("black") << 6 << 4 << 16 << 128 << 128 << QColor(0, 0, 0) << QSize(6, 4);
    QTest::newRow("white") << 8 << 2 << 235 << 128 << 128 << QColor(255, 255, 255) << QSize(8, 2);
    // In video-range BT.601, red is 1.164 * (81 - 16) + 1.596 * (240 - 128), about 254, while
    // green and blue come out near 0. The same scale puts black at Y 16 and white at Y 235, with
    // 128 as neutral chroma.
    QTest::newRow("red") << 4 << 4 << 81 << 90 << 240 << QColor(255, 0, 0) << QSize(4, 4);
    QTest::newRow("odd sides lose their last column and row")
        << 5 << 3 << 235 << 128 << 128 << QColor(255, 255, 255) << QSize(4, 2);
}

void MediaPartsTest::frameToImage() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    QFETCH(QColor, expected);
    QFETCH(QSize, size);
    const QImage image = VideoFrame(solidI420(width, height, uchar(y), uchar(u), uchar(v)), width, height).toImage();
    QCOMPARE(image.size(), size);
    // The first and the last pixel: a wrong stride or plane offset can leave the first one right
    // and still spoil the last.
    for (const QPoint& at : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)}) {
        const QColor got = image.pixelColor(at);
        // Conversion to RGB rounds, so each channel may be off by up to 6.
        QVERIFY2(qAbs(got.red() - expected.red()) <= 6 && qAbs(got.green() - expected.green()) <= 6 &&
                     qAbs(got.blue() - expected.blue()) <= 6,
                 qPrintable(got.name()));
    }
}

// ---- stream slots ----

void MediaPartsTest::announcedStreamsSortIntoSlots_data() {
    QTest::addColumn<Login>("login");
    QTest::addColumn<Slot>("ownSlot");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("contentType");
    QTest::addColumn<Slot>("slot");
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("pcmCapture");
    // In the ownSlot column this means that the announced id is not an own stream; in the slot
    // column it means that the stream is filed nowhere.
    const Slot none = MediaStreamSlots::NoSlot;
    QTest::newRow("teacher: own face") << Login::Teacher << MediaStreamSlots::TeacherFace << 1 << 2 << none << false
                                       << false;
    // The one row that expects pcmCapture. The stream is the teacher's own, so it is neither
    // played nor filed by the announcement.
    QTest::newRow("teacher: own main takes external PCM")
        << Login::Teacher << MediaStreamSlots::TeacherMain << 1 << 3 << none << false << true;
    QTest::newRow("teacher: student main")
        << Login::Teacher << none << 2 << 3 << MediaStreamSlots::StudentMain << true << false;
    QTest::newRow("teacher: student face")
        << Login::Teacher << none << 2 << 2 << MediaStreamSlots::StudentFace << true << false;
    // Role 1 with content type 2 lands in the same slot as role 2 in the row above; for a
    // teacher's log-in the content type alone decides.
    QTest::newRow("teacher: role not looked at")
        << Login::Teacher << none << 1 << 2 << MediaStreamSlots::StudentFace << true << false;
    // Playing and filing are separate answers: this stream is played although no slot holds its
    // id.
    QTest::newRow("teacher: extra video played unsorted") << Login::Teacher << none << 2 << 1 << none << true << false;
    QTest::newRow("student: own face") << Login::Student << MediaStreamSlots::StudentFace << 2 << 2 << none << false
                                       << false;
    QTest::newRow("student: own main") << Login::Student << MediaStreamSlots::StudentMain << 2 << 3 << none << false
                                       << false;
    QTest::newRow("student: class teacher face")
        << Login::Student << none << 3 << 2 << MediaStreamSlots::ClassteaFace << true << false;
    QTest::newRow("student: teacher face")
        << Login::Student << none << 1 << 2 << MediaStreamSlots::TeacherFace << true << false;
    QTest::newRow("student: teacher main, role 11")
        << Login::Student << none << 11 << 3 << MediaStreamSlots::TeacherMain << true << false;
    QTest::newRow("student: teacher's extra video")
        << Login::Student << none << 1 << 1 << MediaStreamSlots::Video << true << false;
    QTest::newRow("student: unknown content") << Login::Student << none << 1 << 7 << none << true << false;
    QTest::newRow("neither: extra video") << Login::Other << none << 1 << 1 << MediaStreamSlots::Video << true << false;
}

void MediaPartsTest::announcedStreamsSortIntoSlots() {
    QFETCH(Login, login);
    QFETCH(Slot, ownSlot);
    QFETCH(int, role);
    QFETCH(int, contentType);
    QFETCH(Slot, slot);
    QFETCH(bool, play);
    QFETCH(bool, pcmCapture);
    MediaStreamSlots table;
    const QString id = "11_12";
    // An own stream is known by its id already being in a slot when it is announced, so the id has
    // to be set first.
    if (ownSlot != MediaStreamSlots::NoSlot) table.set(ownSlot, id);
    const MediaStreamSlots::Announcement what = table.announce(id, role, contentType, login);
    QCOMPARE(what.slot, slot);
    QCOMPARE(what.play, play);
    QCOMPARE(what.pcmCapture, pcmCapture);
    if (slot != MediaStreamSlots::NoSlot) QCOMPARE(table.id(slot), id);
    // A later stream of the same kind takes the slot over.
    if (slot != MediaStreamSlots::NoSlot) {
        table.announce("21_22", role, contentType, login);
        QCOMPARE(table.id(slot), QString("21_22"));
    }
}

void MediaPartsTest::classTeacherFaceIsKeptEvenWhenOwn() {
    MediaStreamSlots table;
    // One id is both the own face and the class teacher's. The announcement must refuse to play it
    // but still file it under ClassteaFace, unlike the own-face rows above, where NoSlot comes
    // back.
    table.set(MediaStreamSlots::StudentFace, "5_6");
    const MediaStreamSlots::Announcement what = table.announce("5_6", 3, 2, Login::Student);
    QVERIFY(!what.play);
    QCOMPARE(table.id(MediaStreamSlots::ClassteaFace), QString("5_6"));
    // An empty id is nobody's stream.
    QVERIFY(!table.announce("", 1, 2, Login::Student).play);
}

void MediaPartsTest::deliveryOrderAndLogins_data() {
    QTest::addColumn<Login>("login");
    QTest::addColumn<Slot>("videoDelivery");
    QTest::newRow("student sees the video slot") << Login::Student << MediaStreamSlots::Video;
    QTest::newRow("teacher does not") << Login::Teacher << MediaStreamSlots::NoSlot;
    QTest::newRow("neither does not") << Login::Other << MediaStreamSlots::NoSlot;
}

void MediaPartsTest::deliveryOrderAndLogins() {
    QFETCH(Login, login);
    QFETCH(Slot, videoDelivery);
    MediaStreamSlots table;
    table.set(MediaStreamSlots::Video, "1_1");
    // The log-in filters delivery only. destroyedSlot takes no log-in, so it finds the id in Video
    // even where deliverySlot answers NoSlot.
    QCOMPARE(table.deliverySlot("1_1", login), videoDelivery);
    QCOMPARE(table.destroyedSlot("1_1"), MediaStreamSlots::Video);
    // One id in two slots: the first of the order wins.
    table.set(MediaStreamSlots::ClassteaFace, "2_2");
    // Up to here the winner is also the slot set last. The "3_3" case below rules that out as the
    // reason: Video is set before ClassteaFace and still wins when destroyed, so the order is
    // fixed and not by age.
    table.set(MediaStreamSlots::StudentMain, "2_2");
    QCOMPARE(table.deliverySlot("2_2", login), MediaStreamSlots::StudentMain);
    table.set(MediaStreamSlots::TeacherFace, "2_2");
    QCOMPARE(table.deliverySlot("2_2", login), MediaStreamSlots::TeacherFace);
    QCOMPARE(table.destroyedSlot("2_2"), MediaStreamSlots::TeacherFace);
    // Video before the class teacher when destroyed, for every log-in.
    table.set(MediaStreamSlots::Video, "3_3");
    table.set(MediaStreamSlots::ClassteaFace, "3_3");
    QCOMPARE(table.destroyedSlot("3_3"), MediaStreamSlots::Video);
    // For the other log-ins Video is passed over and the search goes on to ClassteaFace; it does
    // not stop with NoSlot.
    QCOMPARE(table.deliverySlot("3_3", login),
             login == Login::Student ? MediaStreamSlots::Video : MediaStreamSlots::ClassteaFace);
    QCOMPARE(table.deliverySlot("9_9", login), MediaStreamSlots::NoSlot);
    // Slots that were never set have an empty id, so a plain comparison would match "" with the
    // first of them.
    QCOMPARE(table.deliverySlot("", login), MediaStreamSlots::NoSlot);
}

void MediaPartsTest::endedStreamKeepsItsSlot() {
    MediaStreamSlots table;
    table.announce("7_8", 2, 3, Login::Teacher);
    // destroyedSlot only looks the id up. The slot keeps it afterwards, so the same id still
    // resolves for delivery.
    QCOMPARE(table.destroyedSlot("7_8"), MediaStreamSlots::StudentMain);
    QCOMPARE(table.deliverySlot("7_8", Login::Teacher), MediaStreamSlots::StudentMain);
    QCOMPARE(table.id(MediaStreamSlots::StudentMain), QString("7_8"));
}

void MediaPartsTest::clearEmptiesOnlyTheSameId() {
    MediaStreamSlots table;
    table.set(MediaStreamSlots::TeacherFace, "1_2");
    // Slots are taken over by later streams, so a clear that names an older id must leave the
    // newer one in place.
    table.clear(MediaStreamSlots::TeacherFace, "3_4");
    QCOMPARE(table.id(MediaStreamSlots::TeacherFace), QString("1_2"));
    table.clear(MediaStreamSlots::TeacherFace, "1_2");
    QVERIFY(table.id(MediaStreamSlots::TeacherFace).isEmpty());
}

// ---- media log files ----

void MediaPartsTest::logLineFormats() {
    // The "%1" must come out unchanged: a message put into the line before a later QString::arg
    // call would have its own marker replaced. Here the time follows both numbers, while in
    // mediaLine it comes straight after the first.
    QVERIFY(QRegularExpression("^\\[-3\\]\\[1402\\]\\[" + kLineTime + "\\]camera lost %1$")
                .match(MediaLogFile::alarmLine(-3, 1402, "camera lost %1"))
                .hasMatch());
    QVERIFY(QRegularExpression("^\\[0\\]\\[" + kLineTime + "\\]\\[zvplaythread.cpp\\]\\[77\\]\\[run\\]play 1_2 ü$")
                .match(MediaLogFile::mediaLine(0, "zvplaythread.cpp", 77, "run", "play 1_2 ü"))
                .hasMatch());
}

void MediaPartsTest::logRunPathAndFolder() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing/logs");
    const QString path = MediaLogFile::runPath(folder, "media.log");
    // The name starts with a four-digit year and five two-digit groups, then the given file name.
    // The folder is escaped because a temporary path may contain characters that mean something in
    // a pattern.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(folder) + "/\\d{4}(_\\d\\d){5}_media\\.log$")
                 .match(path)
                 .hasMatch(),
             qPrintable(path));
    {
        QFile old(path);
        // QFile does not create folders, so the path has to exist before the open. The block
        // around this closes the earlier file, which puts its text on disk before the log starts.
        QDir().mkpath(folder);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
    }
    MediaLogFile log(path);
    log.writeLine("first");
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The earlier run's text is gone, so the log starts the file afresh. log is still alive at
    // this point, so the line must have reached the file without waiting for its destructor.
    QCOMPARE(written.readAll(), QByteArray("first\n"));
    // Readable by the user alone; a file without lines is never created.
    // (Qt's group and other permission bits: 0x0070 and 0x0007.)
    QCOMPARE(int(written.permissions() & 0x0077), 0);
    const QString unused = dir.filePath("fresh/mediaAlarm.log");
    { MediaLogFile quiet(unused); }
    QVERIFY(!QFileInfo::exists(unused));
    MediaLogFile created(unused);
    created.writeLine("alarm");
    // The folder "fresh" did not exist before and the test never makes it, so its permissions are
    // the ones MediaLogFile chose.
    QCOMPARE(int(QFile::permissions(QFileInfo(unused).absolutePath()) & 0x0077), 0);

    // A folder that cannot be made loses the lines quietly.
    QFile blocker(dir.filePath("file"));
    // A plain file now stands where the path below needs a folder, so "file/logs" cannot be
    // created.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    MediaLogFile lost(dir.filePath("file/logs/x.log"));
    // Nothing is compared afterwards; the test passes when the call returns normally.
    lost.writeLine("nowhere");
}

void MediaPartsTest::logLinesAreRedacted() {
    // A server-list reply, a stream description and a user id carrying the session token, as the SDK
    // hands them to media.log and mediaAlarm.log.
    LogRedactor::addSecret("semquie7mxnkm8hje");
    QTemporaryDir dir;
    for (const char* name : {"media.log", "mediaAlarm.log"}) {
        const QString path = dir.filePath(name);
        {
            MediaLogFile log(path);
            // The values of "token" and "signalling_key" are not registered as secrets, so they
            // have to be recognised by their place in the JSON. The session token further down
            // stands bare in the text and is found only because it was registered.
            log.writeLine(MediaLogFile::mediaLine(0, "zvmediahelper.cpp", 256, "requestServers",
                                                  R"(getServers{"Data":{"server_map":{}},"token":"listsecret123"})"));
            log.writeLine(MediaLogFile::alarmLine(2, 621, R"({"aid":1,"signalling_key":"keysecret456"})"));
            log.writeLine(
                MediaLogFile::mediaLine(0, "zvmediahelper.cpp", 192, "setMediaUser", "zuva semquie7mxnkm8hje 5"));
        }
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        for (const char* secret : {"listsecret123", "keysecret456", "semquie7mxnkm8hje"}) {
            QVERIFY2(!text.contains(secret), text.constData());
        }
        // The ordinary text must survive, and three calls must still give three lines; dropping
        // whole lines would hide the secrets too but fail here.
        QVERIFY(text.contains("getServers"));
        QCOMPARE(text.count('\n'), 3);
    }
    // The secret is registered with the class and not with a log object, so it would go on
    // affecting later log lines in this process.
    LogRedactor::removeSecret("semquie7mxnkm8hje");
}

void MediaPartsTest::logLinesOfManyThreadsNeverMix() {
    QTemporaryDir dir;
    MediaLogFile log(dir.filePath("media.log"));
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The log is shared by reference, but t is copied: the loop changes it while the threads
        // are running.
        threads.emplace_back([&log, t] {
            const QString payload(200, QChar('a' + t));
            for (int n = 0; n < kLines; ++n)
                log.writeLine(MediaLogFile::mediaLine(0, "f.cpp", n, "fn", QString::number(t) + payload));
        });
    }
    for (std::thread& thread : threads) thread.join();
    QFile written(log.fileName());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    // 8 * 400 lines end in 3200 newlines, so the split gives 3201 pieces, the last one empty.
    QCOMPARE(lines.size(), kThreads * kLines + 1);
    const QRegularExpression whole("^\\[0\\]\\[" + kLineTime + "\\]\\[f\\.cpp\\]\\[\\d+\\]\\[fn\\](\\d)([a-h]{200})$");
    for (int i = 0; i < kThreads * kLines; ++i) {
        const QRegularExpressionMatch match = whole.match(QString::fromUtf8(lines[i]));
        QVERIFY2(match.hasMatch(), lines[i].constData());
        // The digit names the thread and its letter follows from it: thread 3 writes only "d". A
        // line pieced together from two threads fails here even if its length is right.
        QCOMPARE(match.captured(2), QString(200, QChar('a' + match.captured(1).toInt())));
    }
}

// ---- frame mailbox and PCM ring ----

void MediaPartsTest::mailboxHoldsOnlyTheNewestFrame() {
    LatestFrameMailbox mailbox;
    QVERIFY(!mailbox.take().isValid());
    // Only the first put after a take asks for a wake-up.
    QVERIFY(mailbox.put(numberedFrame(1)));
    QVERIFY(!mailbox.put(numberedFrame(2)));
    QVERIFY(!mailbox.put(numberedFrame(3)));
    QVERIFY(mailbox.hasFrame());
    QCOMPARE(numberOf(mailbox.take()), 3);
    QVERIFY(!mailbox.hasFrame());
    QVERIFY(!mailbox.take().isValid());
    // Three puts and one successful take: frame 3 is taken, frames 1 and 2 were overwritten and
    // count as dropped. The two takes from an empty mailbox count as nothing.
    QCOMPARE(mailbox.taken(), std::uint64_t(1));
    QCOMPARE(mailbox.dropped(), std::uint64_t(2));
    QVERIFY(mailbox.put(numberedFrame(4)));
    QCOMPARE(numberOf(mailbox.take()), 4);
}

void MediaPartsTest::mailboxUnderAWriterThread() {
    // A writer faster than the reader: every frame is either taken or counted as dropped, and the
    // reader only ever sees newer ones.
    constexpr int kFrames = 20000;
    LatestFrameMailbox mailbox;
    std::atomic<int> wakeUps{0};
    std::thread writer([&] {
        for (int n = 1; n <= kFrames; ++n) wakeUps += mailbox.put(numberedFrame(n)) ? 1 : 0;
    });
    int last = 0;
    bool ordered = true;
    // This ends because no put follows the last frame: it stays in the mailbox until the reader
    // takes it.
    while (last < kFrames) {
        const VideoFrame frame = mailbox.take();
        if (!frame.isValid()) {
            std::this_thread::yield();
            continue;
        }
        // Collected in a flag and checked after the join. A failing QVERIFY returns at once, and
        // destroying a thread that has not been joined terminates the program.
        ordered &= numberOf(frame) > last;
        last = numberOf(frame);
    }
    writer.join();
    QVERIFY(ordered);
    // Read only once the writer has ended and the mailbox is empty, so no frame is still waiting
    // uncounted.
    QCOMPARE(mailbox.taken() + mailbox.dropped(), std::uint64_t(kFrames));
    // One wake-up per frame the reader took, since every take empties the mailbox.
    QCOMPARE(std::uint64_t(wakeUps.load()), mailbox.taken());
}

void MediaPartsTest::pcmRingDropsTheOldestAndCountsIt() {
    PcmRing ring(3);
    QVERIFY(ring.push(numberedBlock(1)));
    // Pushes 2 to 5 find blocks already waiting and ask for no new wake-up. With room for three,
    // blocks 4 and 5 push out 1 and 2, which leaves 3, 4 and 5.
    for (int n = 2; n <= 5; ++n) QVERIFY(!ring.push(numberedBlock(n)));
    QCOMPARE(ring.size(), std::size_t(3));
    QCOMPARE(ring.dropped(), std::uint64_t(2));
    const std::vector<PcmBlock> blocks = ring.takeAll();
    QCOMPARE(int(blocks.size()), 3);
    for (int i = 0; i < 3; ++i) QCOMPARE(blocks[size_t(i)].data, QByteArray(4, char(i + 3)));
    QCOMPARE(blocks[0].sampleRate, 48000);
    QCOMPARE(ring.size(), std::size_t(0));
    // takeAll emptied the ring, so the next push is a first one again and returns true.
    QVERIFY(ring.push(numberedBlock(6)));
    QCOMPARE(PcmRing().dropped(), std::uint64_t(0));
    // The default holds about a second of 20 ms blocks.
    PcmRing standard;
    // The ring fills up only while kDefaultCapacity is at most 60; a larger default needs more
    // pushes here, or the unsigned difference below wraps.
    for (int n = 0; n < 60; ++n) standard.push(numberedBlock(n));
    QCOMPARE(standard.size(), std::size_t(PcmRing::kDefaultCapacity));
    QCOMPARE(standard.dropped(), std::uint64_t(60 - PcmRing::kDefaultCapacity));
}

// ---- bounded poll ----

void MediaPartsTest::pollReturnsWhenTheConditionEnds() {
    // The publish stop's real step; the caller goes on at once and hears the end later.
    int checks = 0;
    int reported = -1;
    QElapsedTimer clock;
    clock.start();
    // The first check runs inside start, the next ones 100 ms apart. Checks 1 to 3 return true and
    // the fourth, at about 300 ms, returns false, so 3 steps are reported.
    QPointer<BoundedPoll> poll = BoundedPoll::start(
        this, 100, 301, [&] { return ++checks <= 3; }, [&](int steps) { reported = steps; });
    QVERIFY(poll);
    QCOMPARE(reported, -1);
    QTRY_COMPARE(reported, 3);
    // A little under 300 ms, since timers may fire slightly early.
    QVERIFY(clock.elapsed() >= 290);
    // The poll deletes itself once it is over; the QPointer turns null and no caller has to free
    // it.
    QTRY_VERIFY(!poll);
    // Over at the first check: reported before start returns.
    QVERIFY(!BoundedPoll::start(
        this, 100, 301, [] { return false; }, [&](int steps) { reported = steps; }));
    QCOMPARE(reported, 0);
}

void MediaPartsTest::pollGivesUpAtItsLimit() {
    int checks = 0;
    int reported = -1;
    // The condition never ends, so the limit does: after 301 checks the report equals the limit.
    // The lambdas refer to local variables, so the test has to wait for the report before it
    // returns.
    BoundedPoll::start(
        this, 1, 301, [&] { return ++checks > 0; }, [&](int steps) { reported = steps; });
    QTRY_COMPARE(reported, 301);
    QCOMPARE(checks, 301);
    // Deleting its context cancels the report.
    reported = -1;
    // Made on the heap so that the test can delete it while the poll is still running.
    auto* context = new QObject;
    BoundedPoll::start(
        context, 1, 301, [] { return true; }, [&](int steps) { reported = steps; });
    delete context;
    QTest::qWait(20);
    QCOMPARE(reported, -1);
}

// The polls need the event loop of a QCoreApplication, while QImage and QColor work without a GUI
// application.
ZV_QTEST_GUILESS_MAIN(MediaPartsTest)

#include "tst_mediaparts.moc"
