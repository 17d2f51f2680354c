// Drawing actions through the real signalling bridge and the local server, with the signalling
// tests' peer program as the other member: what one scene draws, the peer sends back under its own
// account, and a second scene with the same page id draws the same; hostile actions from the peer
// change nothing.
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

#include "../wapper/signaltestlogin.h"
#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "localwebserver.h"
#include "ovuicommon/drawactionreader.h"
#include "scenemouse.h"
#include "wapper/opdocpainter.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room68";

// What a scene holds, comparable between scenes: each item's type and scene rectangle. A stroke shows
// every raw point where drawn and the sent points where received, so only its type counts.
QStringList contentOf(const QGraphicsScene& scene) {
    QStringList content;
    for (QGraphicsItem* item : scene.items()) {
        const QRectF r = item->type() == wbd_graphics_path_item::Type ? QRectF() : item->sceneBoundingRect();
        content << QString("%1 %2,%3 %4x%5").arg(item->type()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    content.sort();
    return content;
}

template <typename T>
T* itemOf(const QGraphicsScene& scene) {
    for (QGraphicsItem* item : scene.items())
        if (auto* found = dynamic_cast<T*>(item)) return found;
    return nullptr;
}

}  // namespace

class DrawingRoundTripTest : public QObject {
    Q_OBJECT
public:
    explicit DrawingRoundTripTest(ClientLogCapture& log) : m_log(log) {}

private:
    ClientLogCapture& m_log;
    LocalWebServer m_server;
    QProcess m_peer;
    QStringList m_peerLines;
    SignalTestLogin m_self{"teacher1", 1};
    QString m_peerAccount;
    // The scene that receives, as a camera page with the page id "view1" does.
    Scene m_receiver;

    ZvSignalWrapper* bridge() const { return ZvSignalWrapper::instance(); }
    void command(const QString& line);
    void peerJoins(const QString& account, int role);
    // The data of every 104 the peer printed since line `from`.
    QList<QJsonObject> peerActions(int from) const;
    // Has the peer send `action` as its own and waits until the receiver has it.
    void peerSends(const QJsonObject& action);
    int m_sent = 0;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip();
    void largerSenderIsScaled();
    void hostileAndMalformed();
};

void DrawingRoundTripTest::command(const QString& line) {
    const int before = m_peerLines.filter(QRegularExpression("^DONE ")).size();
    m_peer.write((line + '\n').toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(m_peerLines.filter(QRegularExpression("^DONE ")).size() > before, kWaitMs);
}

void DrawingRoundTripTest::peerJoins(const QString& account, int role) {
    if (m_peerAccount == account) return;
    if (!m_peerAccount.isEmpty()) {
        QSignalSpy out(bridge(), &ZvSignalWrapper::otherUserOut);
        command("leave");
        QTRY_VERIFY_WITH_TIMEOUT(!out.isEmpty(), kWaitMs);
    }
    const int from = m_peerLines.size();
    QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
    command(QString("login %1 %2 %3").arg(account).arg(role).arg(kRoom));
    QTRY_VERIFY_WITH_TIMEOUT(m_peerLines.mid(from).contains("JOINED 1"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!in.isEmpty(), kWaitMs);
    m_peerAccount = account;
}

QList<QJsonObject> DrawingRoundTripTest::peerActions(int from) const {
    QList<QJsonObject> actions;
    for (const QString& line : m_peerLines.mid(from)) {
        if (!line.startsWith("RPC 104 ")) continue;
        const QByteArray message = QByteArray::fromBase64(line.section(' ', 2).toLatin1());
        actions << QJsonDocument::fromJson(message).object().value("data").toObject();
    }
    return actions;
}

void DrawingRoundTripTest::peerSends(const QJsonObject& action) {
    // Earlier actions of the peer may still be arriving: wait for this one, told by a marker field
    // the receiver ignores.
    const QString marker = QString::number(++m_sent);
    QJsonObject marked = action;
    marked.insert("testMarker", marker);
    QSignalSpy received(OpDocPainter::instance(), &OpDocPainter::vPainterInfoReceive);
    command("rpc 104 " + QString::fromUtf8(QJsonDocument(marked).toJson(QJsonDocument::Compact)));
    const auto arrived = [&] {
        for (const QList<QVariant>& signal : received)
            if (signal.at(1).toMap().value("testMarker").toString() == marker) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(arrived(), kWaitMs);
}

void DrawingRoundTripTest::initTestCase() {
    m_log.startRecording();
    QVERIFY(useShortSignalTimings());
    QVERIFY(startWebServicesForProgram(m_server));
    SignalSettings::setForTests({m_server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
    initAllSignalOps();
    QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
    bridge()->login(&m_self);
    QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), kWaitMs);
    QVERIFY2(login.at(0).at(0).toBool(), qPrintable(login.at(0).at(1).toString()));
    QSignalSpy joined(bridge(), &ZvSignalWrapper::loginRoomResult);
    bridge()->joinRoom(
        {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
    QTRY_VERIFY_WITH_TIMEOUT(!joined.isEmpty(), kWaitMs);
    QVERIFY(joined.at(0).at(0).toBool());
    SignalOpBase::IsReceiveLock = true;
    connect(OpDocPainter::instance(), &OpDocPainter::vPainterInfoReceive, this,
            [this](const QString& id, const QVariantMap& action) {
                if (id == m_receiver.itemId()) m_receiver.receiveDrawAction(action);
            });

    m_peer.setProgram(SIGNAL_PEER_PATH);
    m_peer.setArguments(QStringList{m_server.selectUrl()} + peerSignalTimingsArguments());
    m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_peer, &QProcess::readyReadStandardOutput, this, [this] {
        while (m_peer.canReadLine()) m_peerLines << QString::fromUtf8(m_peer.readLine()).trimmed();
    });
    m_peer.start();
    QVERIFY(m_peer.waitForStarted(kWaitMs));
}

void DrawingRoundTripTest::cleanupTestCase() {
    m_log.stopRecording();
    m_peer.closeWriteChannel();
    if (!m_peer.waitForFinished(kWaitMs)) m_peer.kill();
}

// Each step the peer sees as JSON, sends back, and the receiver then holds what the sender holds.
void DrawingRoundTripTest::roundTrip() {
    peerJoins("teacher2", 1);
    m_receiver.clear();
    Scene sender;
    // Not the default font, so that a font lost on the way shows.
    const QFont textFont("Serif", 17, QFont::Bold, true);
    connect(&sender, &test_scene::newPaintAction, OpDocPainter::instance(), &OpDocPainter::sendVPainterInfo);
    const auto step = [&](const std::function<void()>& draw, int type) {
        const int from = m_peerLines.size();
        draw();
        QTRY_COMPARE_WITH_TIMEOUT(peerActions(from).size(), 1, kWaitMs);
        const QJsonObject action = peerActions(from).first();
        QCOMPARE(action.value("type").toInt(-1), type);
        QCOMPARE(action.value("itemid").toString(), QString("view1"));
        QCOMPARE(action.value("version").toString(), type == 5 ? QString() : QString("V4"));
        if (type != 2 && type != 5) QCOMPARE(action.value("width").toDouble(), 800.0);
        if (type != 2 && type != 5) QCOMPARE(action.value("height").toDouble(), 600.0);
        const QString color = type == 0 ? action.value("typedata").toObject().value("color").toString()
                                        : action.value("color").toString();
        if (type != 1 && type != 2)
            QVERIFY2(QRegularExpression("^#[0-9a-f]{6}$").match(color).hasMatch(), qPrintable(color));
        if (type == 3) QVERIFY(action.value("pos").isNull());
        if (type == 4) QVERIFY(action.value("line").isNull());
        if (type == 3) QCOMPARE(action.value("font").toString(), textFont.toString());
        peerSends(action);
        QCOMPARE(contentOf(m_receiver), contentOf(sender));
    };
    sender.setPenInfo(1, 4, QColor("#112233"));
    step([&] { drag(sender, {{100, 100}, {110, 105}, {120, 110}, {130, 120}, {140, 130}, {150, 150}}); }, 0);
    sender.setLineInfo(1, 3, QColor("#445566"));
    step([&] { drag(sender, {{300, 300}, {350, 320}, {400, 350}}); }, 4);
    sender.setCircInfo(1, 2, QColor("#778899"));
    step([&] { drag(sender, {{500, 100}, {560, 150}, {600, 200}}); }, 5);
    sender.setTextInfo(1, QColor("#aabbcc"), textFont);
    step(
        [&] {
            press(sender, {200, 400});
            release(sender, {200, 400});
            static_cast<QGraphicsTextItem*>(sender.focusItem())->setPlainText("round trip");
            sender.setFocusItem(nullptr);
        },
        3);
    QCOMPARE(itemOf<wbd_graphics_text_item>(m_receiver)->font().toString(), textFont.toString());
    sender.setPenEraserMode();
    step([&] { drag(sender, {{320, 305}, {320, 305}}); }, 1);
    QCOMPARE(contentOf(sender).size(), 3);
    step([&] { sender.setDeleteMode(); }, 2);
    QVERIFY(m_receiver.items().isEmpty());
}

// From a 1600 x 1200 sender: strokes, lines and erasers at half the coordinates with the pen width
// unchanged; texts and ellipses as sent.
void DrawingRoundTripTest::largerSenderIsScaled() {
    peerJoins("teacher2", 1);
    m_receiver.clear();
    const QJsonObject size{{"itemid", "view1"}, {"version", "V4"}, {"width", 1600}, {"height", 1200}};
    QJsonObject stroke = size;
    stroke.insert("type", 0);
    stroke.insert("typedata", QJsonObject{{"color", "#ff0000"}, {"width", 6}});
    stroke.insert("data", QJsonArray{QJsonObject{{"x", 200}, {"y", 400}}, QJsonObject{{"x", 600}, {"y", 800}}});
    peerSends(stroke);
    QJsonObject line = size;
    for (const auto& [key, value] : std::initializer_list<std::pair<QString, QJsonValue>>{
             {"type", 4}, {"x1", 1000}, {"y1", 200}, {"x2", 1200}, {"y2", 200}, {"penw", 8}, {"color", "#00ff00"}})
        line.insert(key, value);
    peerSends(line);
    QJsonObject text = size;
    text.insert("type", 3);
    text.insert("x", 700);
    text.insert("y", 500);
    text.insert("text", "unscaled");
    peerSends(text);
    peerSends(QJsonObject{{"itemid", "view1"},
                          {"type", 5},
                          {"left", 900},
                          {"top", 700},
                          {"width", 40},
                          {"height", 30},
                          {"penw", 2},
                          {"color", "#0000ff"}});
    QCOMPARE(m_receiver.items().size(), 4);
    auto* path = itemOf<wbd_graphics_path_item>(m_receiver);
    QVERIFY(path);
    QCOMPARE(QPointF(path->path().elementAt(0)), QPointF(100, 200));
    QCOMPARE(path->path().currentPosition(), QPointF(300, 400));
    QCOMPARE(path->pen().width(), 6);
    auto* drawn = itemOf<QGraphicsLineItem>(m_receiver);
    QVERIFY(drawn);
    QCOMPARE(drawn->line(), QLineF(500, 100, 600, 100));
    QCOMPARE(drawn->pen().width(), 8);
    QCOMPARE(itemOf<wbd_graphics_text_item>(m_receiver)->pos(), QPointF(700, 500));
    auto* ellipse = itemOf<QGraphicsEllipseItem>(m_receiver);
    QVERIFY(ellipse);
    QCOMPARE(ellipse->rect(), QRectF(900, 700, 40, 30));
}

// One table from the peer; a valid last action tells that all before it were decided. Each action the
// scene drops leaves a warning naming the reason. The signalling path carries at most 100000 bytes a
// message: a million-point stroke cannot be sent at all (the scene's own test hands one over), and a
// 1 MB text leaves the peer never, while a text just over the scene's limit arrives and is dropped.
void DrawingRoundTripTest::hostileAndMalformed() {
    peerJoins("student1", 2);
    m_receiver.clear();
    const QString valid =
        R"({"itemid":"view1","type":5,"left":1,"top":2,"width":30,"height":40,"penw":2,"color":"#123456"})";
    peerSends(QJsonDocument::fromJson(valid.toUtf8()).object());
    const QStringList content = contentOf(m_receiver);
    m_log.clearLines();
    const QString stroke =
        R"("itemid":"view1","type":0,"width":800,"height":600,"typedata":{"color":"#ff0000","width":%1},"data":%2)";
    const QString text = R"({"itemid":"view1","type":3,"x":10,"y":10,"text":"%1"})";
    const QString overLimit = QString::number(DrawActionReader::kMaxTextLength + 1);
    // Each action with the reason the scene logs, or "" where it does not reach the scene or draws.
    const QList<QPair<QString, QString>> hostile = {
        {"{" + stroke.arg(3).arg(R"({"x":1,"y":2})") + "}", "is not a list"},
        {"{" + stroke.arg(3).arg(R"([{"x":"1","y":2},{"x":3,"y":4}])") + "}", "a point without finite numbers"},
        // Not JSON that the peer reads: it sends an empty map, which no page takes.
        {"{" + stroke.arg(3).arg(R"([{"x":1e999,"y":2}])") + "}", ""},
        {"{" + stroke.arg(3).arg(R"([{"y":2}])") + "}", "a point without finite numbers"},
        {"{" + stroke.arg(1e9).arg(R"([{"x":1,"y":2}])") + "}", "pen width 1000000000 is not a number"},
        {"{" + stroke.arg(R"("3")").arg(R"([{"x":1,"y":2}])") + "}", "pen width 3 is not a number"},
        // Drawn unscaled: the one hostile line that draws.
        {R"({"itemid":"view1","type":0,"typedata":{"width":3},"data":[{"x":1,"y":2}],"width":0})", ""},
        {R"({"itemid":"view1","type":42})", "unknown type 42"},
        {R"({"itemid":"view1","type":3,"x":"10","y":10,"text":"t"})", "\\\"x\\\" is not a finite number"},
        {R"({"itemid":"view1","type":4,"x1":1,"y1":2,"x2":"3","y2":4,"penw":2})", "\\\"x2\\\" is not a finite number"},
        {R"({"itemid":"view1","type":5,"left":1,"top":2,"width":3,"height":4,"penw":1e12})", "pen width 1000000000000"},
        {text.arg(QString(DrawActionReader::kMaxTextLength + 1, 'a')), "a text of " + overLimit + " characters"},
        {text.arg(QString(1 << 20, 'a')), ""},
        // A student's eraser and clear: refused at the bridge.
        {R"({"itemid":"view1","type":1,"width":800,"height":600,"data":[{"x":1,"y":2}]})", ""},
        {R"({"itemid":"view1","type":"2"})", ""},
    };
    QStringList reasons;
    for (const auto& [action, reason] : hostile) {
        command("rpc 104 " + action);
        if (!reason.isEmpty()) reasons << reason;
    }
    peerSends(QJsonDocument::fromJson(valid.toUtf8()).object());
    QCOMPARE(m_receiver.items().size(), content.size() + 2);
    QVERIFY(contentOf(m_receiver).contains(content.first()));
    const QStringList dropped = m_log.lines(QtWarningMsg).filter("drawing action of \"view1\" dropped: ");
    QCOMPARE(dropped.size(), reasons.size());
    for (int i = 0; i < reasons.size(); ++i) QVERIFY2(dropped.at(i).contains(reasons.at(i)), qPrintable(dropped.at(i)));
    QVERIFY(m_log.mainLog().contains("dropped: \"unknown type 42\""));
    // The same from a teacher applies.
    peerJoins("teacher2", 1);
    peerSends(QJsonDocument::fromJson(R"({"itemid":"view1","type":2})").object());
    QVERIFY(m_receiver.items().isEmpty());
}

int main(int argc, char** argv) {
    ClientLogCapture log;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (!log.install()) return 1;
    DrawingRoundTripTest tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_drawingroundtrip.moc"
