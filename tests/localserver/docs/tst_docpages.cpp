// The document and whiteboard pages in a real web engine view with a test "zuva" object on the
// page's web channel, served by the local server in this process (a PDF needs no LibreOffice).
#include <httplib.h>

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

#include "Sdk/utils/jsonutil.h"
#include "docs/childprocess.h"
#include "localserverstart.h"
#include "tempdir.h"

using namespace orvane::localserver;

// A page's first load starts the web engine's renderer and draws the document's first slide: it once
// took 27 s on a loaded machine.
const int kFirstLoadMs = 60000;

// What the page says through the bridge.
class TestBridge : public QObject {
    Q_OBJECT
public:
    // Reports in order of arrival. The list only grows, so a test waits for its next size and then
    // reads the newest entry by index.
    QStringList reports;
    QStringList strokes;
    QStringList saved;
    int snapshots = 0;

public slots:
    // QWebChannel publishes public slots to the page, so these names and signatures are what the
    // page's script calls; renaming one cuts that call off.
    void pptChanged(const QString& data) { reports << data; }
    void pptPaint(const QString& data) { strokes << data; }
    void pptSave(const QString& data) { saved << data; }
    void pptSnapUploaded() { ++snapshots; }
};

// Qt Test runs the private slots as tests, with initTestCase before them and cleanupTestCase
// after. They share one server but each opens its own view.
class DocPagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentPageReportsJumpsDrawsAndSaves();
    void whiteboardPageReportsAndDraws();
    void pageWithoutBridgeStillShowsTheDocument();

private:
    // Converts the three-page PDF fixture to its H5 page; false when that failed.
    bool documentUrl(QUrl& url);
    // A view with the bridge (or without) on `url`.
    std::unique_ptr<QWebEngineView> open(const QUrl& url, TestBridge* bridge);
    QVariant run(QWebEngineView& view, const QString& script);

    // Declared before the server, so destroyed after it: the server's data folder lies inside.
    zvtest::TempDir folder;
    std::unique_ptr<LocalServer> server;
    QString channelScript;
};

void DocPagesTest::initTestCase() {
    ChildProcess::Launch make;
    make.argv = {"/usr/bin/python3", ORVANE_DOCS_FIXTURE_SCRIPT, folder.file("fixtures")};
    std::string output, error;
    QVERIFY2(runProgram(make, std::chrono::milliseconds(30000), output, error), error.c_str());
    LocalServerOptions options;
    options.web.dataDir = folder.file("data");
    options.web.keyBits = 1024;
    options.web.passwordIterations = 1000;
    options.docs.enabled = true;
    options.docs.warmAtStart = false;
    server = startServer(options, error);
    QVERIFY2(server, error.c_str());
    // Qt's WebChannel library carries this script as a resource; it defines the QWebChannel class
    // that a page needs to reach registered objects.
    QFile script(":/qtwebchannel/qwebchannel.js");
    QVERIFY(script.open(QIODevice::ReadOnly));
    channelScript = QString::fromUtf8(script.readAll());
}

// The server is still null when initTestCase failed before starting it.
void DocPagesTest::cleanupTestCase() {
    if (server) server->stop();
    server.reset();
}

// Stores the PDF straight in the server's upload store, then repeats the same transfer request
// until code "1". Any other answer is asked again until 30 s have passed.
bool DocPagesTest::documentUrl(QUrl& url) {
    QFile pdf(QString::fromStdString(folder.file("fixtures/paper.pdf")));
    if (!pdf.open(QIODevice::ReadOnly)) return false;
    const std::string name = server->web()->uploads().storeOwn(pdf.readAll().toStdString(), "pdf", "application/pdf");
    // Two ports are in play: the file's address names the upload port, while the request itself
    // goes to the HTTP port.
    const std::string body = "download_url=http://127.0.0.1:" + std::to_string(server->web()->uploadPort()) +
                             "/files/" + name + "&source_type=pdf&target_type=html";
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        httplib::Client client("127.0.0.1", server->httpPort());
        auto reply = client.Post("/zuva/common/task/transfer.do", body, "application/x-www-form-urlencoded");
        Json::Value answer;
        if (reply && zuva::json::parse(reply->body, answer) && answer["code"].asString() == "1") {
            // The root ends in a slash, so the file name is simply appended.
            url = QUrl(QString::fromStdString(answer["data"]["file_transfer_root"].asString()) + "index.html");
            return true;
        }
        // qWait keeps Qt's event loop running between two asks, which a plain sleep would not.
        QTest::qWait(50);
    }
    return false;
}

// The bridge stays the caller's and must outlive the view; the tests declare it first, so the view
// is destroyed before it.
std::unique_ptr<QWebEngineView> DocPagesTest::open(const QUrl& url, TestBridge* bridge) {
    std::unique_ptr<QWebEngineView> view(new QWebEngineView);
    view->resize(800, 600);
    if (bridge) {
        // The client's way: the channel's script goes in before the page's own.
        QWebEngineScript script;
        script.setSourceCode(channelScript);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // The page's own scripts run in the main world; a class defined in an isolated world would
        // be invisible to them.
        script.setWorldId(QWebEngineScript::MainWorld);
        view->page()->scripts().insert(script);
        // The page is the channel's parent and deletes it.
        auto* channel = new QWebChannel(view->page());
        // The page finds the bridge under this name among the channel's objects.
        channel->registerObject("zuva", bridge);
        view->page()->setWebChannel(channel);
    }
    view->load(url);
    view->show();
    return view;
}

// runJavaScript answers later through its callback, so events are processed here until it has run;
// the result is the value of the script's last expression.
QVariant DocPagesTest::run(QWebEngineView& view, const QString& script) {
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 10000) QTest::qWait(5);
    return result;
}

// The sizes awaited are running totals: 3 after loading, 4 after the jump, 5 and 6 after the two
// keys. A surplus report shifts the later indexes and fails the test.
void DocPagesTest::documentPageReportsJumpsDrawsAndSaves() {
    QUrl url;
    QVERIFY(documentUrl(url));
    TestBridge bridge;
    auto view = open(url, &bridge);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 3, kFirstLoadMs);
    QCOMPARE(bridge.reports[0], QString("loadingEnd"));
    QCOMPARE(bridge.reports[1], QString("zuvaPrepared"));
    // Compared as text, so the order of the keys and the absence of spaces count too.
    QCOMPARE(bridge.reports[2], QString(R"({"slide":1,"step":0,"lastSlideIndex":3})"));

    run(*view, "window.postMessage('JUMP_ANIM:0:3','*');");
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 4, 10000);
    QCOMPARE(bridge.reports[3], QString(R"({"slide":3,"step":0,"lastSlideIndex":3})"));

    // Keys on the page turn it, within the document: past the last page nothing is reported.
    view->activateWindow();
    view->setFocus();
    // The web engine takes its input in an inner widget, the view's focus proxy; keys sent to the
    // view itself would not reach the page.
    QWidget* keys = view->focusProxy();
    QVERIFY(keys);
    QTest::keyClick(keys, Qt::Key_Left);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 5, 10000);
    QCOMPARE(bridge.reports[4], QString(R"({"slide":2,"step":0,"lastSlideIndex":3})"));
    QTest::keyClick(keys, Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 6, 10000);
    QCOMPARE(bridge.reports[5], QString(R"({"slide":3,"step":0,"lastSlideIndex":3})"));
    // A student's page (zuvaFilp(0)) does not turn by its keys; switched back on, it does.
    run(*view, "zuvaFilp(0); window.keysSeen = 0; addEventListener('keydown', function () { ++keysSeen; });");
    QTest::keyClick(keys, Qt::Key_PageUp);
    // Waiting for the counter proves that the page received the key, so a missing report is due to
    // the switch and not to a key still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(run(*view, "keysSeen;").toInt(), 1, 10000);
    run(*view, "zuvaFilp(1);");
    // Page 3 is the last, so Right reports nothing and PageUp gives slide 2 as the seventh report.
    // Had Right been reported, it would sit at index 6 instead.
    QTest::keyClick(keys, Qt::Key_Right);
    QTest::keyClick(keys, Qt::Key_PageUp);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 7, 10000);
    QCOMPARE(bridge.reports[6], QString(R"({"slide":2,"step":0,"lastSlideIndex":3})"));
    // Back to page 3, since the strokes below name that page and are looked for on the layer now
    // shown.
    run(*view, "window.postMessage('JUMP_ANIM:0:3','*');");
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 8, 10000);

    // A replayed stroke draws on the current page's layer; a malformed one is dropped.
    const QString stroke = R"({"page":3,"tool":"pen","color":"#0000ff","width":6,"points":[[0.1,0.5],[0.9,0.5]]})";
    QCOMPARE(run(*view, "zuvaAction('" + stroke + "');").toBool(), true);
    // Points are fractions of the page: the line runs from 0.1 to 0.9 of the width at half height,
    // so it crosses the middle pixel. Its alpha, data[3], is 0 where nothing was drawn.
    QCOMPARE(run(*view,
                 "var c=document.getElementById('ink');"
                 "c.getContext('2d').getImageData(Math.floor(c.width/2),Math.floor(c.height/2),1,1).data[3];")
                     .toInt() > 0,
             true);
    // One case each for text that is not JSON, an unknown tool and a coordinate that is not a
    // number. Writing the text as a JSON string gives a quoted, escaped JavaScript literal.
    for (const QString& bad : {QString("not json"), QString(R"({"page":3,"tool":"<b>x</b>","points":[[0,0]]})"),
                               QString(R"({"page":3,"tool":"pen","points":[["a",1]]})")})
        QCOMPARE(
            run(*view, "zuvaAction(" + QString::fromStdString(zuva::json::write(Json::Value(bad.toStdString()))) + ");")
                .toBool(),
            false);
    // Text arrives as data: drawn, never markup.
    QCOMPARE(run(*view,
                 "zuvaAction('{\"page\":3,\"tool\":\"text\",\"points\":[[0.2,0.2]],\"text\":\"<img src=x>\"}');"
                 "document.querySelectorAll('img').length;")
                 .toInt(),
             0);

    run(*view, "zuvaSave();");
    QTRY_COMPARE_WITH_TIMEOUT(bridge.saved.size(), 1, 10000);
    // The blue of the replayed stroke shows that replayed strokes are saved too.
    QVERIFY(bridge.saved[0].contains("#0000ff"));
    run(*view, "zuvaSaveSnap();");
    QTRY_COMPARE_WITH_TIMEOUT(bridge.snapshots, 1, 10000);
}

void DocPagesTest::whiteboardPageReportsAndDraws() {
    TestBridge bridge;
    auto view = open(QUrl(QString("http://127.0.0.1:%1/hb/Whiteboard.html?roomId=1&userId=2").arg(server->httpPort())),
                     &bridge);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 3, kFirstLoadMs);
    QCOMPARE(bridge.reports[0], QString("loadingEnd"));
    QCOMPARE(bridge.reports[2], QString(R"({"slide":1,"step":0,"lastSlideIndex":1})"));
    // The background is this server's picture; pictures from elsewhere are not taken.
    QCOMPARE(run(*view, "document.getElementById('page').width > 0").toBool(), true);
    // The foreign picture goes first: had it been taken, it would be strokes[0] in place of the
    // server's own.
    run(*view, "zuvaAddImg('http://example.com/x.png');");
    run(*view, "zuvaPen(); zuvaAddImg('/hb/background-03.13.jpg');");
    QTRY_COMPARE_WITH_TIMEOUT(bridge.strokes.size(), 1, 10000);
    QVERIFY(bridge.strokes[0].contains("background-03.13.jpg"));
}

// With no bridge there are no reports, so the page's data-state attribute is polled instead; each
// try runs the script again.
void DocPagesTest::pageWithoutBridgeStillShowsTheDocument() {
    auto view = open(
        QUrl(QString("http://127.0.0.1:%1/pdf-x5n483d0kv755lnmfi99ml3r/pdf/html/1/index.html").arg(server->httpPort())),
        nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(run(*view, "document.body.getAttribute('data-state')").toString(), QString("shown"),
                              kFirstLoadMs);
}

// Views are widgets and need the QApplication that this main creates. The moc include below is
// needed because the Q_OBJECT classes live in a .cpp file.
QTEST_MAIN(DocPagesTest)
#include "tst_docpages.moc"
