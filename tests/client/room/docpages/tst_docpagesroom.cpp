// The document and whiteboard pages for real: web engine views under Xvfb on the local document
// services' pages of a converted PDF and of presentations the server converted for the library (the
// demo one and a new upload), this process a teacher (or, for some cases, a student) of a room of the
// local signalling service, the signalling tests' peer program the other teacher. The peer prints
// what it receives.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include "../../wapper/signaltestlogin.h"
#include "../../widgets/demoschoolsession.h"
#include "../roompeer.h"
#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "common/webpages.h"
#include "mappedfiles.h"
#include "room/ppt/covpptmainwidget.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/documentwidgetview.h"
#include "room/ppt/h5boardwidget.h"
#include "room/ppt/pptthumbwidget.h"
#include "wapper/opdocpainter.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"

namespace {

// A page's first load starts the web engine's renderer: it took 42 s once with the machine at load 30.
constexpr int kWaitMs = 60000;
// A converted document opened with the web engine running shows its first page within this.
constexpr int kFirstPageLimitMs = 10000;
const QString kRoom = "room67";

ZvSignalWrapper* bridge() { return ZvSignalWrapper::instance(); }

void setServer(const char* key, const QString& value) {
    MOption::instance()->setOption(value, key, ServerConfig::kGroup);
}

// Short hold and delays; the product's are checked by the bridge's own tests.
DocumentWidgetView::Timings shortTimings() {
    DocumentWidgetView::Timings t;
    t.stripFillMs = 50;
    t.h5.bridge.holdMs = 300;
    t.h5.bridge.reapplyMs = 20;
    t.h5.bridge.delayedJumpMs = 300;
    return t;
}

// The stroke the pages draw: a line across the middle of the page.
const QString kStroke = R"({"page":%1,"tool":"pen","color":"#0000ff","width":8,"points":[[0.1,0.5],[0.9,0.5]]})";

// A pointer gesture on the page's drawing layer through the points (fractions of its size).
QString pointerGesture(const QList<QPointF>& points) {
    QString script =
        "(function(){var c=document.getElementById('ink'),r=c.getBoundingClientRect();"
        "function at(t,x,y){c.dispatchEvent(new PointerEvent(t,{clientX:r.left+x*r.width,"
        "clientY:r.top+y*r.height,pointerId:1,isPrimary:true,buttons:1,bubbles:true}));}";
    for (int i = 0; i < points.size(); ++i) {
        const char* type = i == 0 ? "pointerdown" : i == points.size() - 1 ? "pointerup" : "pointermove";
        script += QString("at('%1',%2,%3);").arg(type).arg(points[i].x()).arg(points[i].y());
    }
    return script + "})();";
}

}  // namespace

class TestDocPagesRoom : public QObject {
    Q_OBJECT
public:
    explicit TestDocPagesRoom(ClientLogCapture& log) : log(log) {}

private slots:
    void initTestCase();
    void cleanupTestCase() { peer.stop(); }
    // A case that failed leaves no fault behind for the next.
    void cleanup() { server.clearWebFaults(); }

    void pageShowsInAWindowMadeBeforeTheEngine();
    void teacherTurnsDrawsAndCloses();
    void firstPagesShowWithinTheBound();
    void brokenDocumentSaysSoOnBothSides_data();
    void brokenDocumentSaysSoOnBothSides();
    void silentPageIsGivenUpAtTheLimit();
    void thumbnailClickTurnsBothSides();
    void studentFollowsTheTeacher();
    void whiteboardStrokesBothWays();
    void whiteboardEraseAndClearOnBothBoards();

private:
    void webLogIn(const QString& account, const QString& password);
    // The payloads ("data") of the room operations of `type` the peer received since `from`, once
    // `atLeast` arrived.
    QList<QVariantMap> peerPayloads(int from, qint64 type, int atLeast);
    // Runs `script` on `view`'s page and waits for its result.
    QVariant run(H5Widget& view, const QString& script);
    // Whether the page's drawing layer has ink in its middle.
    bool inkInTheMiddle(H5Widget& view);
    // Whether the drawing layer has ink at (x, y), as fractions of its size.
    bool inkAt(H5Widget& view, double x, double y);
    // The H5 page of the converted fixture; empty when the conversion failed.
    QString convertFixture();
    // The list index of the library document `name` once the server has converted it, from the
    // document list asked for again and again; -1 past the wait.
    int convertedIndex(const QString& name);
    // Opens document `index` as the courseware dialog does; the page is made as the classroom makes it
    // on the view model's docAdded.
    DocumentWidgetView* open(int index);

    ClientLogCapture& log;
    LocalWebServer server;
    SignalTestLogin self{"teacher1", 1};
    RoomPeer peer{kWaitMs};
    QTemporaryDir folder;
    QString docId;
    QString h5Url;
    QStringList thumbs;
};

void TestDocPagesRoom::initTestCase() {
    // The worker starts with the server, which converts teacher1's demo documents for the library.
    server.setDocsWarm(true);
    const QString error = startAndSignOn(server, "teacher1", "orvaneTeach1");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString web = QString("http://127.0.0.1:%1").arg(server.httpPort());
    setServer(ServerConfig::kConversionUrl, web);
    setServer(ServerConfig::kDocApiUrl, web);
    setServer(ServerConfig::kContentHosts,
              QString("127.0.0.1:%1,127.0.0.1:%2").arg(server.httpPort()).arg(server.uploadPort()));
    setServer(ServerConfig::kWhiteboardUrl, web + "/");
    setServer(ServerConfig::kSampleDocUrl, web);

    SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
    initAllSignalOps();
    SignalOpBase::IsReceiveLock = true;
    const QString entered = enterRoomAsTeacher(&self, kRoom, kWaitMs);
    QVERIFY2(entered.isEmpty(), qPrintable(entered));
    QVERIFY(peer.start(server.selectUrl()));
    QVERIFY(peer.join("teacher2", "1", kRoom));

    h5Url = convertFixture();
    QVERIFY(!h5Url.isEmpty());
    docId = h5Url.section('/', 0, -2) + "/paper.pdf";
    // Thumbnails that never arrive: the strip counts them and keeps them hidden.
    for (int i = 1; i <= 50; ++i) thumbs << QString("%1/no-thumbs/%2.png").arg(web).arg(i);
}

void TestDocPagesRoom::webLogIn(const QString& account, const QString& password) {
    QVERIFY(signOnAndLogIn(*ApiWrapper::instance(), account, password));
}

QString TestDocPagesRoom::convertFixture() {
    const QString fixtures = folder.filePath("fixtures");
    if (QProcess::execute("/usr/bin/python3", {ORVANE_DOCS_FIXTURE_SCRIPT, "--bench", fixtures}) != 0) return QString();
    QSignalSpy stored(ApiWrapper::instance(), &ApiWrapper::justUploadFinished);
    ApiWrapper::instance()->uploadDocument(fixtures + "/paper50.pdf", "pdf", true);
    if (!stored.wait(kWaitMs)) return QString();
    const QString fileUrl = stored.first().value(1).toString();
    if (fileUrl.isEmpty()) return QString();
    QNetworkAccessManager network;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000) {
        QNetworkRequest request(QUrl(ServerConfig().conversionUrl() + "/zuva/common/task/transfer.do"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QUrlQuery form;
        form.addQueryItem("download_url", fileUrl);
        form.addQueryItem("source_type", "pdf");
        form.addQueryItem("target_type", "html");
        QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(kWaitMs)) return QString();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        if (answer.value("code").toVariant().toString() == "1")
            return answer.value("data").toObject().value("file_transfer_root").toString() + "index.html";
        QTest::qWait(100);
    }
    return QString();
}

int TestDocPagesRoom::convertedIndex(const QString& name) {
    DocumentManager* documents = DocumentManager::instance();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWaitMs) {
        QSignalSpy listed(documents, &DocumentManager::listChanged);
        documents->select();
        listed.wait(kWaitMs);
        for (int i = 0; i < documents->listSize(); ++i) {
            if (documents->docTitle(i) == name && !documents->docH5Url(i).isEmpty() &&
                !documents->getThumbUrls(documents->docUrl(i)).isEmpty())
                return i;
        }
        QTest::qWait(300);
    }
    return -1;
}

DocumentWidgetView* TestDocPagesRoom::open(int index) {
    QPointer<DocumentWidgetView> made;
    const QString docId = DocumentManager::instance()->docUrl(index);
    QMetaObject::Connection onAdded =
        connect(DocumentViewModel::instance(), &DocumentViewModel::docAdded, this, [&made, docId](const QString& id) {
            if (made || id != docId) return;
            made = new DocumentWidgetView(id, nullptr, shortTimings());
            made->resize(1098, 760);
            made->show();
        });
    DocumentManager::instance()->open(index);
    disconnect(onAdded);
    return made;
}

QList<QVariantMap> TestDocPagesRoom::peerPayloads(int from, qint64 type, int atLeast) {
    QTest::qWaitFor([&] { return peer.rpcsSince(from, type).size() >= atLeast; }, kWaitMs);
    QList<QVariantMap> payloads;
    for (const QByteArray& message : peer.rpcsSince(from, type))
        payloads << QJsonDocument::fromJson(message).object().toVariantMap().value("data").toMap();
    return payloads;
}

QVariant TestDocPagesRoom::run(H5Widget& view, const QString& script) {
    QVariant result;
    bool done = false;
    view.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    QTest::qWaitFor([&] { return done; }, kWaitMs);
    return result;
}

bool TestDocPagesRoom::inkInTheMiddle(H5Widget& view) {
    return run(view,
               "var c=document.getElementById('ink');"
               "c.getContext('2d').getImageData(Math.floor(c.width/2),Math.floor(c.height/2),1,1).data[3];")
               .toInt() > 0;
}

bool TestDocPagesRoom::inkAt(H5Widget& view, double x, double y) {
    return run(view,
               QString("var c=document.getElementById('ink');"
                       "c.getContext('2d').getImageData(Math.floor(c.width*%1),Math.floor(c.height*%2),1,1).data[3];")
                   .arg(x)
                   .arg(y))
               .toInt() > 0;
}

// The classroom's window is made before the web engine is loaded (a class that shows no page loads
// none) and keeps its X window for the recorder, which captures it by id: made ready for pages, it
// shows a page loaded later on the screen. Drawn in software (no GPU), nothing loads the GL driver.
void TestDocPagesRoom::pageShowsInAWindowMadeBeforeTheEngine() {
    QVERIFY(!WebPages::isLoaded());
    QWidget window;
    window.resize(800, 600);
    WebPages::prepareWindow(&window);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new H5Widget("board", &window, shortTimings().h5);
    layout->addWidget(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const WId id = window.winId();
    QCOMPARE(window.windowHandle()->surfaceType(),
             WebPages::drawWithGl() ? QSurface::RasterGLSurface : QSurface::RasterSurface);
    QVERIFY(!WebPages::isLoaded());
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets));

    QSignalSpy loaded(view, &H5Widget::loadFinished);
    view->setUrl(H5BoardWidget::boardAddress(kRoom));
    QVERIFY(loaded.wait(kWaitMs));
    QVERIFY(loaded.first().first().toBool());
    run(*view,
        "var d=document.createElement('div');"
        "d.style.cssText='position:fixed;left:0;top:0;width:100%;height:100%;background:#ff0000;z-index:99999';"
        "document.body.appendChild(d); 1;");
    const QPoint middle = view->mapTo(&window, view->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->grabWindow(id).toImage().pixel(middle) & 0xffffff,
                              0xff0000u, kWaitMs);
    QCOMPARE(window.winId(), id);
    if (!WebPages::drawWithGl()) QVERIFY(!isMapped("swrast_dri") && !isMapped("libLLVM"));
}

void TestDocPagesRoom::teacherTurnsDrawsAndCloses() {
    DocumentViewModel::instance()->add(
        docId, {{"docId", docId}, {"h5Url", h5Url}, {"title", "Paper"}, {"thumbUrls", thumbs.join('|')}});
    int from = peer.lineCount();
    auto* page = new DocumentWidgetView(docId, nullptr, shortTimings());
    page->resize(1098, 740);
    page->show();
    H5DocumentWidget* view = page->h5View();
    // The page's first report leaves after the hold as the room's page record, every field filled.
    QTRY_VERIFY_WITH_TIMEOUT(view->bridge()->pageReady(), kWaitMs);
    QList<QVariantMap> records;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            records = peerPayloads(from, 103, 0);
            return !records.isEmpty() && records.last().value("docPagerEntity").toMap().value("slide").toInt() == 1;
        }(),
        kWaitMs);
    const QVariantMap record = records.last();
    QCOMPARE(record.value("docUrl").toString(), docId);
    QCOMPARE(record.value("docName").toString(), QString("Paper"));
    QCOMPARE(record.value("doxExtension").toString(), QString("pdf"));
    QCOMPARE(record.value("docToHtml").toString(), h5Url);
    QCOMPARE(record.value("docToPic").toStringList(), thumbs);
    QCOMPARE(record.value("docPagerEntity").toMap().value("slideCount").toInt(), 50);
    QCOMPARE(record.value("docPagerEntity").toMap().value("step").toInt(), 0);

    // A turn: the page reports page 3, the strip marks thumbnail 3, the record follows.
    QSignalSpy turned(view, &H5Widget::pageChanged);
    QTRY_COMPARE_WITH_TIMEOUT(page->thumbStrip()->thumbCount(), 50, kWaitMs);
    from = peer.lineCount();
    view->jumpPage(3);
    QTRY_VERIFY_WITH_TIMEOUT(!turned.isEmpty() && turned.last().first().toInt() == 3, kWaitMs);
    QCOMPARE(page->thumbStrip()->currentIndex(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(
        !peerPayloads(from, 103, 1).isEmpty() &&
            peerPayloads(from, 103, 1).last().value("docPagerEntity").toMap().value("slide").toInt() == 3,
        kWaitMs);

    // The teacher turns on the page itself (the strip is hidden): its Right key gives page 4.
    from = peer.lineCount();
    page->activateWindow();
    view->setFocus();
    QVERIFY(view->webView() && view->webView()->focusProxy());
    QTest::keyClick(view->webView()->focusProxy(), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(
        !peerPayloads(from, 103, 1).isEmpty() &&
            peerPayloads(from, 103, 1).last().value("docPagerEntity").toMap().value("slide").toInt() == 4,
        kWaitMs);
    QCOMPARE(page->thumbStrip()->currentIndex(), 3);

    // A stroke made on the page leaves as a "CourseWare" drawing record.
    from = peer.lineCount();
    run(*view, "zuvaAddImg('/hb/background-03.13.jpg');");
    const QList<QVariantMap> strokes = peerPayloads(from, 104, 1);
    QCOMPARE(strokes.size(), 1);
    QCOMPARE(strokes.first().value("drawType").toString(), QString("CourseWare"));
    QCOMPARE(strokes.first().value("docUrl").toString(), docId);
    QVERIFY(strokes.first().value("drawStr").toString().contains("background-03.13.jpg"));

    // The peer's stroke is drawn on the page.
    QVERIFY(!inkInTheMiddle(*view));
    const QJsonObject drawing{{"drawType", "CourseWare"}, {"docUrl", docId}, {"drawStr", kStroke.arg(4)}};
    QVERIFY(peer.command("rpc 104 " + QString::fromUtf8(QJsonDocument(drawing).toJson(QJsonDocument::Compact))));
    QTRY_VERIFY_WITH_TIMEOUT(inkInTheMiddle(*view), kWaitMs);

    // Closing the page asks the others to close it.
    from = peer.lineCount();
    delete page;
    const QList<QVariantMap> closes = peerPayloads(from, 105, 1);
    QCOMPARE(closes.size(), 1);
    QCOMPARE(closes.first().value("pageId").toString(), docId);
}

void TestDocPagesRoom::firstPagesShowWithinTheBound() {
    // The demo presentation, and a new 3-slide presentation uploaded as the courseware dialog does.
    DocumentManager::instance()->add(folder.filePath("fixtures/deck3.pptx"));
    for (const QString& name : {QString("Orvane tour"), QString("deck3")}) {
        const int index = convertedIndex(name);
        QVERIFY2(index >= 0, qPrintable(name + " was not converted"));
        QElapsedTimer clock;
        clock.start();
        DocumentWidgetView* page = open(index);
        QVERIFY(page);
        // The sign is up at once and stays until the first page shows.
        QVERIFY(page->loadingSign()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(page->loadingSign()->isHidden() && page->pageLabel()->text() == "Page 1 / 3",
                                 kFirstPageLimitMs);
        qInfo() << name << "first page" << clock.elapsed() << "ms after the open";
        QCOMPARE(run(*page->h5View(), "document.body.getAttribute('data-state')").toString(), QString("shown"));
        delete page;
    }
}

void TestDocPagesRoom::brokenDocumentSaysSoOnBothSides_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("teacher") << "teacher1"
                             << "orvaneTeach1";
    QTest::newRow("student") << "student1"
                             << "orvaneLearn1";
}

// A converted document whose PDF pdf.js cannot read: the page says so through its bridge, and the
// sign names the document within the first page's bound, with a button that loads the page again;
// once the PDF is sound, that button shows it.
void TestDocPagesRoom::brokenDocumentSaysSoOnBothSides() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    webLogIn(account, password);
    // A document folder of the server's as the converter leaves one, with a PDF that is no document.
    const QString key = QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Md5).toHex();
    const QString folder = server.dataFolder() + "/docs/" + key;
    QVERIFY(QDir().mkpath(folder));
    QFile::remove(folder + "/document.pdf");
    QFile pdf(folder + "/document.pdf");
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write("these bytes are no document\n");
    pdf.close();
    const QString web = QString("http://127.0.0.1:%1/docs/%2/").arg(server.httpPort()).arg(key);
    const QString brokenId = web + "broken.pdf";
    DocumentViewModel::instance()->add(brokenId,
                                       {{"docId", brokenId}, {"h5Url", web + "index.html"}, {"title", "Broken paper"}});
    log.startRecording();
    log.clearLines();
    QElapsedTimer clock;
    clock.start();
    DocumentWidgetView page(brokenId, nullptr, shortTimings());
    page.resize(1098, 740);
    page.show();
    QVERIFY(page.loadingSign()->isVisible() && page.retryButton()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(page.retryButton()->isVisible(), kFirstPageLimitMs);
    qInfo() << account << "load failure shown" << clock.elapsed() << "ms after the open";
    QVERIFY(page.loadingSign()->isVisible());
    QCOMPARE(page.loadingText()->text(), QString("The document \"Broken paper\" could not be loaded."));
    QCOMPARE(run(*page.h5View(), "document.body.getAttribute('data-state')").toString(), QString("failed"));
    QVERIFY(!page.h5View()->bridge()->pageReady());
    // The page script's own error is in the log, with the page it came from.
    const QStringList logged = log.lines(QtWarningMsg).filter("page not loaded:");
    log.stopRecording();
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().contains(key + "/index.html") && logged.first().contains("PDF"),
             qPrintable(logged.first()));

    // Again, still broken: the sign again; then with a sound PDF the page shows.
    page.retryButton()->click();
    QVERIFY(page.retryButton()->isHidden());
    QCOMPARE(page.loadingText()->text(), QString("Loading the document..."));
    QTRY_VERIFY_WITH_TIMEOUT(page.retryButton()->isVisible(), kFirstPageLimitMs);
    const QString soundPdf = server.dataFolder() + "/docs/" + h5Url.section('/', -2, -2) + "/document.pdf";
    QVERIFY(QFile::remove(folder + "/document.pdf"));
    QVERIFY(QFile::copy(soundPdf, folder + "/document.pdf"));
    page.retryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.loadingSign()->isHidden() && page.h5View()->bridge()->pageReady(), kWaitMs);
    QCOMPARE(page.pageLabel()->text(), QString("Page 1 / 50"));
    webLogIn("teacher1", "orvaneTeach1");
}

// A page that never answers is given up at the view's load limit, and loads when tried again.
void TestDocPagesRoom::silentPageIsGivenUpAtTheLimit() {
    DocumentWidgetView::Timings timings = shortTimings();
    timings.h5.loadLimitMs = 3000;
    const QString silentDoc = docId + "?silent";
    DocumentViewModel::instance()->add(silentDoc, {{"docId", silentDoc}, {"h5Url", h5Url}, {"title", "Paper"}});
    QVERIFY(server.webFault({{"call", "docs/page"}, {"mode", "silence"}}));
    QElapsedTimer clock;
    clock.start();
    DocumentWidgetView page(silentDoc, nullptr, timings);
    page.resize(1098, 740);
    page.show();
    QSignalSpy loads(page.h5View(), &H5Widget::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(page.retryButton()->isVisible(), kWaitMs);
    // Not before the limit (a coarse timer may end 5 % early).
    QVERIFY2(clock.elapsed() >= timings.h5.loadLimitMs * 95 / 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(page.loadingText()->text(), QString("The document \"Paper\" could not be loaded."));
    // A try while the first load still hangs runs its own course: given up at the limit again.
    clock.restart();
    page.retryButton()->click();
    QVERIFY(page.retryButton()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(page.retryButton()->isVisible(), kWaitMs);
    QVERIFY2(clock.elapsed() >= timings.h5.loadLimitMs * 95 / 100, qPrintable(QString::number(clock.elapsed())));
    // The held answers come (empty) once the server speaks again; the next try shows the page.
    server.clearWebFaults();
    QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), kWaitMs);
    QVERIFY(page.retryButton()->isVisible());
    page.retryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.loadingSign()->isHidden() && page.h5View()->bridge()->pageReady(), kWaitMs);
}

void TestDocPagesRoom::thumbnailClickTurnsBothSides() {
    const int index = convertedIndex("Orvane tour");
    QVERIFY(index >= 0);
    const QString tour = DocumentManager::instance()->docUrl(index);
    DocumentWidgetView* teacher = open(index);
    QVERIFY(teacher);
    COvPPTMainWidget* strip = teacher->thumbStrip();
    QVERIFY(strip->isVisible() && teacher->expandButton()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(teacher->pageLabel()->text(), QString("Page 1 / 3"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(strip->thumbCount() == 3 && strip->thumbs().at(1)->isVisible(), kWaitMs);

    // The teacher's click on the second picture turns the page, the label and the class.
    int from = peer.lineCount();
    QTest::mouseClick(strip->thumbs().at(1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(teacher->pageLabel()->text(), QString("Page 2 / 3"), kWaitMs);
    QCOMPARE(strip->currentIndex(), 1);
    QList<QVariantMap> records;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            records = peerPayloads(from, 103, 0);
            return !records.isEmpty() && records.last().value("docPagerEntity").toMap().value("slide").toInt() == 2;
        }(),
        kWaitMs);
    QCOMPARE(records.last().value("docUrl").toString(), tour);

    // The record the teacher's view sent, as the room keeps it under the document.
    const QJsonObject record = QJsonObject::fromVariantMap(records.last());
    delete teacher;

    // The student's side: the teacher's record, carried by the room unchanged, opens its page (as its
    // classroom does on the view model's docAdded) at the teacher's page.
    webLogIn("student1", "orvaneLearn1");
    QPointer<DocumentWidgetView> student;
    QMetaObject::Connection onAdded =
        connect(DocumentViewModel::instance(), &DocumentViewModel::docAdded, this, [&student, tour](const QString& id) {
            if (student || id != tour) return;
            student = new DocumentWidgetView(id, nullptr, shortTimings());
            student->resize(1098, 760);
            student->show();
        });
    from = peer.lineCount();
    QVERIFY(peer.command(
        QString("shot 103 %1 %2").arg(tour, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)))));
    QTRY_VERIFY_WITH_TIMEOUT(student, kWaitMs);
    disconnect(onAdded);
    QVERIFY(student->thumbStrip()->isVisible() && student->expandButton()->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(student->pageLabel()->text(), QString("Page 2 / 3"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(student->thumbStrip()->currentIndex(), 1, kWaitMs);
    QVERIFY(student->outOfStepSign()->isHidden());

    // A student's own turn shows that it is off the teacher's page, and the way back.
    COvPPTMainWidget* own = student->thumbStrip();
    QTRY_VERIFY_WITH_TIMEOUT(own->thumbCount() == 3 && own->thumbs().at(2)->isVisible(), kWaitMs);
    QTest::mouseClick(own->thumbs().at(2), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(student->pageLabel()->text(), QString("Page 3 / 3"), kWaitMs);
    QVERIFY(student->outOfStepSign()->isVisible() && student->followButton()->isVisible());
    QVERIFY(student->outOfStepSign()->text().contains('2'));
    student->followButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(student->pageLabel()->text(), QString("Page 2 / 3"), kWaitMs);
    QVERIFY(student->outOfStepSign()->isHidden() && student->followButton()->isHidden());
    // A student sends no page record.
    QCOMPARE(peer.rpcsSince(from, 103).size(), 0);
    delete student;
    webLogIn("teacher1", "orvaneTeach1");
}

void TestDocPagesRoom::studentFollowsTheTeacher() {
    webLogIn("student1", "orvaneLearn1");
    const QString studentDoc = docId + "?student";
    DocumentViewModel::instance()->add(studentDoc, {{"docId", studentDoc}, {"h5Url", h5Url}, {"title", "Paper"}});
    DocumentWidgetView page(studentDoc, nullptr, shortTimings());
    page.resize(1098, 740);
    page.show();
    QTRY_VERIFY_WITH_TIMEOUT(page.h5View()->bridge()->pageReady(), kWaitMs);
    QSignalSpy turned(page.h5View(), &H5Widget::pageChanged);
    const int from = peer.lineCount();
    const QJsonObject record{{"docId", studentDoc}, {"h5Url", h5Url}, {"title", "Paper"}, {"thumbUrls", ""},
                             {"page", 4},           {"step", 0},      {"count", 50}};
    QVERIFY(peer.command("pageInfo " + QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    QTRY_VERIFY_WITH_TIMEOUT(!turned.isEmpty() && turned.last().first().toInt() == 4, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(run(*page.h5View(), "document.body.getAttribute('data-state')").toString(),
                              QString("shown"), kWaitMs);
    // A student sends no page record.
    QTest::qWait(600);  // twice the hold
    QCOMPARE(peer.rpcsSince(from, 103).size(), 0);
    webLogIn("teacher1", "orvaneTeach1");
}

void TestDocPagesRoom::whiteboardStrokesBothWays() {
    H5BoardWidget board(nullptr, shortTimings().h5);
    board.resize(1098, 608);
    // A stroke of the class that comes while the board was never shown (no web page yet) shows with it.
    const QJsonObject drawing{{"drawType", "DrawBoard"}, {"docUrl", "whiteBoard"}, {"drawStr", kStroke.arg(1)}};
    const QString drawingRpc = "rpc 104 " + QString::fromUtf8(QJsonDocument(drawing).toJson(QJsonDocument::Compact));
    QSignalSpy received(OpDocPainter::instance(104), &OpDocPainter::painterInfoReceive);
    QVERIFY(peer.command(drawingRpc));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), kWaitMs);
    QVERIFY(!board.webView());
    board.show();
    QTRY_COMPARE_WITH_TIMEOUT(board.url().toString(), H5BoardWidget::boardAddress(ApiWrapper::instance()->roomId()),
                              kWaitMs);
    QVERIFY(
        board.url().toString().startsWith(QString("http://127.0.0.1:%1/hb/Whiteboard.html?").arg(server.httpPort())));
    QTRY_VERIFY_WITH_TIMEOUT(board.bridge()->pageReady(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(inkInTheMiddle(board), kWaitMs);
    int from = peer.lineCount();
    run(board, "zuvaPen(); zuvaAddImg('/hb/background-03.13.jpg');");
    const QList<QVariantMap> strokes = peerPayloads(from, 104, 1);
    QCOMPARE(strokes.size(), 1);
    QCOMPARE(strokes.first().value("drawType").toString(), QString("DrawBoard"));
    QCOMPARE(strokes.first().value("docUrl").toString(), QString("whiteBoard"));

    run(board, "zuvaClear();");
    QTRY_VERIFY_WITH_TIMEOUT(!inkInTheMiddle(board), kWaitMs);
    QVERIFY(peer.command(drawingRpc));
    QTRY_VERIFY_WITH_TIMEOUT(inkInTheMiddle(board), kWaitMs);
}

// The whiteboard's own eraser and clear on two boards: this teacher's board and the other side's,
// played by a second board view here that gets, through the peer, every step the peer received. The
// eraser takes only the stroke the pointer passes over, on both; the clear empties both.
void TestDocPagesRoom::whiteboardEraseAndClearOnBothBoards() {
    H5BoardWidget board(nullptr, shortTimings().h5);
    H5Widget other("otherBoard", nullptr, shortTimings().h5);
    other.setIsWhite(true);
    for (H5Widget* view : {static_cast<H5Widget*>(&board), &other}) {
        view->resize(1098, 608);
        view->show();
    }
    other.setUrl(H5BoardWidget::boardAddress(ApiWrapper::instance()->roomId()));
    QTRY_VERIFY_WITH_TIMEOUT(board.bridge()->pageReady() && other.bridge()->pageReady(), kWaitMs);
    // The steps the peer received since `from`, sent back for the other board; waits until they arrived.
    QList<QVariantMap> steps;
    const auto relay = [&](int from, int count) {
        steps = peerPayloads(from, 104, count);
        QCOMPARE(steps.size(), count);
        QSignalSpy arrived(OpDocPainter::instance(), &OpDocPainter::painterInfoReceive);
        for (const QVariantMap& step : steps) {
            QCOMPARE(step.value("docUrl").toString(), QString("whiteBoard"));
            const QJsonObject back{
                {"drawType", "CourseWare"}, {"docUrl", "otherBoard"}, {"drawStr", step.value("drawStr").toString()}};
            QVERIFY(peer.command("rpc 104 " + QString::fromUtf8(QJsonDocument(back).toJson(QJsonDocument::Compact))));
        }
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), count, kWaitMs);
    };
    const auto both = [&](double x, double y) { return inkAt(board, x, y) && inkAt(other, x, y); };
    const auto neither = [&](double x, double y) { return !inkAt(board, x, y) && !inkAt(other, x, y); };

    int from = peer.lineCount();
    board.processDrawData({{"type", "pen"}, {"width", 4}, {"color", QColor("#0000ff")}});
    run(board, pointerGesture({{0.2, 0.3}, {0.5, 0.3}, {0.8, 0.3}, {0.8, 0.3}}));
    run(board, pointerGesture({{0.2, 0.7}, {0.5, 0.7}, {0.8, 0.7}, {0.8, 0.7}}));
    relay(from, 2);
    QTRY_VERIFY_WITH_TIMEOUT(both(0.5, 0.3) && both(0.5, 0.7), kWaitMs);

    // The eraser goes down across the upper stroke only: one erase step, naming that stroke.
    from = peer.lineCount();
    board.processDrawData({{"type", "eraser"}});
    run(board, pointerGesture({{0.5, 0.2}, {0.5, 0.25}, {0.5, 0.3}, {0.5, 0.35}, {0.5, 0.4}}));
    relay(from, 1);
    QVERIFY(steps.first().value("drawStr").toString().contains(R"("tool":"erase")"));
    QTRY_VERIFY_WITH_TIMEOUT(neither(0.5, 0.3) && both(0.5, 0.7), kWaitMs);

    // The clear, after the palette's question: one clear step, both boards empty.
    from = peer.lineCount();
    board.processDrawData({{"type", "clear"}});
    relay(from, 1);
    QVERIFY(steps.first().value("drawStr").toString().contains(R"("tool":"clear")"));
    QTRY_VERIFY_WITH_TIMEOUT(neither(0.5, 0.3) && neither(0.5, 0.7), kWaitMs);
}

int main(int argc, char** argv) {
    ClientLogCapture log;
    // Windows raster-only until the first web page, and the pages drawn through GL, as the program
    // starts and runs (Qt Quick's software back end, which offscreen tests need, draws without GL).
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    qunsetenv("QT_QUICK_BACKEND");
    QApplication app(argc, argv);
    if (!log.install()) return 1;
    TestDocPagesRoom tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_docpagesroom.moc"
