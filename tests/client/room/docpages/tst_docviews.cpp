// The web views, the document page with its thumbnail strip and the picture page, offscreen, with the
// bridge's scripts recorded; the pages' addresses are checked as chosen (hosts that do not answer).
// Thumbnails come from a local HTTP server on an allowed host.
#include <unistd.h>

#include <QAccessible>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "common/accessiblebuttons.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "common/webpagehosts.h"
#include "common/webpages.h"
#include "localhttpserver.h"
#include "mappedfiles.h"
#include "ovuicommon/test_scene.h"
#include "ovuicommon/zvgraphicsview.h"
#include "room/ppt/covpptmainwidget.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/documentviewplaywidget.h"
#include "room/ppt/documentwidgetview.h"
#include "room/ppt/h5boardwidget.h"
#include "room/ppt/h5documentwidget.h"
#include "room/ppt/imagedocumentwidget.h"
#include "room/ppt/pptthumbwidget.h"
#include "room/video/roompagebase.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"

namespace {

// Writes one option into the server settings group. MOption takes the value first and the key
// second, the reverse of this helper's order.
void setServer(const char* key, const QString& value) {
    MOption::instance()->setOption(value, key, ServerConfig::kGroup);
}

// Starts from the widget's default timings and shortens just the three bridge waits. The load
// delay keeps its default, which documentAddress() counts on when it waits 100 ms.
H5Widget::Timings shortTimings() {
    H5Widget::Timings t;
    t.bridge.holdMs = 200;
    t.bridge.reapplyMs = 20;
    t.bridge.delayedJumpMs = 200;
    return t;
}

// The value of `script` on the page; invalid after the time-out.
QVariant scriptValue(H5Widget& view, const QString& script) {
    QVariant value;
    bool done = false;
    view.runJavaScript(script, [&](const QVariant& result) {
        value = result;
        done = true;
    });
    // The page answers runJavaScript() asynchronously, so the event loop has to run here for the
    // callback to arrive. The wait's result is not checked; callers see a time-out as an invalid
    // value.
    QTest::qWaitFor([&] { return done; }, 30000);
    return value;
}

// A picture of `width` x `height` as PNG bytes.
std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled to give the same picture each time.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and that order matters here: the
// first test checks that the web engine is not yet in the process, so it has to stay ahead of the
// tests that load pages.
class TestDocViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { server.stop(); }

    void firstWebPageLoadsTheEngineThroughThePlugin();
    void hosts_data();
    void hosts();
    void toolDispatch_data();
    void toolDispatch();
    void stepOnlyChangeEmitsNoPageNumber();
    void documentAddress_data();
    void documentAddress();
    void documentWithoutAddressRetriesAtTheNextShow();
    void whiteboardAddressOnce();
    void viewSaysWhileItsPageLoads();
    void documentPageFits_data();
    void documentPageFits();
    void toggleShowsTheStripForATeacherOnly();
    void stripFetchesOnceAndShowsArrivedThumbnails();
    void stripKeepsItsFirstCount();
    void stripStaysWithinThePages();
    void pictureOverlayCoversThePicture();
    void loadRealtime();
    void stripFillRealtime();

private:
    // One server for the whole run. Its hit counts are not reset between tests, so a test that
    // counts requests needs paths that no other test fetches.
    LocalHttpServer server;
    // Host and port together, because WebPageHosts compares the port as well (see the "other port"
    // row in hosts_data()).
    QString serverHost;
};

void TestDocViews::initTestCase() {
    AccessibleButtons::install();
    // The picture's size is taken from the path, so a test chooses the proportions by the address:
    // /thumb/200x100.png answers with a picture 200 wide and 100 high.
    server.routes().Get(R"(/thumb/(\d+)x(\d+)\.png)", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(png(std::stoi(request.matches[1]), std::stoi(request.matches[2])), "image/png");
    });
    server.routes().Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!DOCTYPE html><html><body><p>page</p></body></html>", "text/html");
    });
    QVERIFY(server.start());
    serverHost = QUrl(server.url("/")).authority();
}

// Runs before each test and each data row. It puts back the teacher role "1" after tests that log
// in as "2", and the three host settings that the address checks read.
void TestDocViews::init() {
    logInAsRole("1");
    // The content hosts are a comma-separated list. The local server is added to it so that its
    // pages and thumbnails pass the host check.
    setServer(ServerConfig::kContentHosts, "files.orvane.com," + serverHost);
    setServer(ServerConfig::kWhiteboardUrl, "https://live.orvane.com/zuva/");
    setServer(ServerConfig::kSampleDocUrl, "https://sample.orvane.com");
}

// Qt WebEngine comes with the first web page loaded, through the web-pages plugin, not with the first
// page widget (a board never shown loads nothing); the view with the first load; the page gets its
// bridge.
// Other threads read the environment meanwhile (the media engine's start-up crashed in getenv): Qt
// WebEngine's write then must not move it.
void TestDocViews::firstWebPageLoadsTheEngineThroughThePlugin() {
    QVERIFY(isMapped("libQt5Widgets"));  // the maps are read whole
    QVERIFY(!isMapped("libQt5WebEngineCore") && !WebPages::isLoaded());
    // Keeps the address of the environment array, not its contents. Adding a variable can make the
    // C library move the array, and a thread reading the old one would then read freed memory.
    char** const before = environ;
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);  // as the program starts
    H5Widget view("pluginPage", nullptr, shortTimings());
    view.show();
    // Showing a view that has no address creates neither the plugin nor the inner web view.
    QVERIFY(!WebPages::isLoaded() && !view.webView() && !isMapped("libQt5WebEngineCore"));
    QSignalSpy loaded(&view, &H5Widget::loadFinished);
    view.setUrl(server.url("/page.html"));
    // Checked straight after setUrl() without a wait: the plugin and the inner view are made
    // within the call, before the page itself has loaded.
    QVERIFY(WebPages::isLoaded() && view.webView());
    // Through GL, windows made from now on can hold the page's GL widget, its GL context shared as Qt
    // WebEngine needs; in software, windows stay raster-only.
    QCOMPARE(QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets), !WebPages::drawWithGl());
    QCOMPARE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts), WebPages::drawWithGl());
    QVERIFY(isMapped("libQt5WebEngineCore") && isMapped(WebPages::kPluginFile));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(view.url().toString(), server.url("/page.html"));
    // The served page is one bare paragraph with no script, so both QWebChannel and its transport
    // have to come from the view. The channel calls back later, so the id is stored on the window
    // for the next check to poll.
    view.runJavaScript(
        "new QWebChannel(qt.webChannelTransport, function(c) { window.docId = c.objects.zuva.docId; });");
    // Until the channel has called back, the expression gives an empty string, and the comparison
    // is tried again with a fresh script.
    QTRY_COMPARE_WITH_TIMEOUT(scriptValue(view, "window.docId || ''").toString(), QString("pluginPage"), 30000);
    // Shows that the engine's write to the environment really took place. Without this, the
    // pointer comparison below could pass just because nothing was written.
    QVERIFY(qEnvironmentVariableIsSet("force_s3tc_enable"));
    QCOMPARE(environ, before);
}

// An address must match a configured host including its port, over http or https. User info is
// refused even on a listed host, and of the two qrc addresses just the web channel's script
// passes.
void TestDocViews::hosts_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("content host") << "https://files.orvane.com/a/index.html" << true;
    QTest::newRow("content host, plain") << "http://files.orvane.com/a/index.html" << true;
    QTest::newRow("content host, other port") << "https://files.orvane.com:8443/a" << false;
    QTest::newRow("whiteboard host") << "https://live.orvane.com/zuva/hb/Whiteboard.html" << true;
    QTest::newRow("sample host") << "https://sample.orvane.com/x" << true;
    QTest::newRow("elsewhere") << "https://example.com/index.html" << false;
    QTest::newRow("user info") << "https://me@files.orvane.com/" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("the web channel's script") << "qrc:///qtwebchannel/qwebchannel.js" << true;
    QTest::newRow("other resources") << "qrc:/pubkey/pubkey" << false;
    // A blob address carries the origin that made it, here the content host; the data address in
    // the next row has no host at all.
    QTest::newRow("blob") << "blob:https://files.orvane.com/1234" << true;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << true;
}

void TestDocViews::hosts() {
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QCOMPARE(WebPageHosts::isAllowed(QUrl(address)), allowed);
}

// Each row pairs a tool with the exact scripts in the order they must run: the tool first, then
// its width or font settings, then the colour.
void TestDocViews::toolDispatch_data() {
    QTest::addColumn<QVariantMap>("tool");
    QTest::addColumn<QStringList>("scripts");
    const QString red = "zuvaColor(\"#ff0000\");";
    QTest::newRow("pen") << QVariantMap{{"type", "pen"}, {"width", 4}, {"color", QColor(Qt::red)}}
                         << QStringList{"zuvaPen();", "zuvaLineWidth(4);", red};
    // The colour may be a QColor or text; both end up as the same zuvaColor script.
    QTest::newRow("line, colour as text") << QVariantMap{{"type", "line"}, {"width", 2}, {"color", "#ff0000"}}
                                          << QStringList{"zuvaLine();", "zuvaLineWidth(2);", red};
    QTest::newRow("circ") << QVariantMap{{"type", "circ"}, {"width", 3}, {"color", QColor(Qt::red)}}
                          << QStringList{"zuvaCircle();", "zuvaLineWidth(3);", red};
    QFont font("DejaVu Sans");
    font.setPixelSize(22);
    // From the tool's font the expected script takes the pixel size, 22, while the family is that
    // of the application's default font and not the one set on the tool.
    QTest::newRow("text") << QVariantMap{{"type", "text"}, {"font", font}, {"color", QColor(Qt::red)}}
                          << QStringList{"zuvaAddfont(22, \"" + QFont().family() + "\");", "zuvaFontBold(0);",
                                         "zuvaFontUnderline(0);", "zuvaFontItalic(0);", red};
    QTest::newRow("eraser is the wipe tool") << QVariantMap{{"type", "eraser"}} << QStringList{"zuvaWipe();"};
    QTest::newRow("clear") << QVariantMap{{"type", "clear"}} << QStringList{"zuvaClear();"};
    QTest::newRow("close") << QVariantMap{{"type", "close"}} << QStringList{"zuvaEdit();"};
    // Type names are case-sensitive: "Pen" is not "pen", so no script runs, not even one for a
    // width or colour.
    QTest::newRow("unknown") << QVariantMap{{"type", "Pen"}} << QStringList{};
}

void TestDocViews::toolDispatch() {
    QFETCH(QVariantMap, tool);
    QFETCH(QStringList, scripts);
    QStringList ran;
    ZvDocObject::Outlets outlets;
    // Scripts go into this list instead of a web page, so the board is tested without being shown
    // and without loading anything.
    outlets.runScript = [&ran](const QString& s) { ran << s; };
    outlets.sendPageInfo = [](const QVariantMap&) {};
    H5BoardWidget board(nullptr, shortTimings(), outlets);
    // Plays the page's part by reporting the end of loading. The board applies its stored tool
    // after that, so the test waits for that script and clears the list; otherwise it would mix
    // with the scripts under test.
    board.bridge()->pptChanged("loadingEnd");
    QTRY_COMPARE(ran, QStringList{"zuvaEdit();"});  // the stored tool (none) applied after the load
    ran.clear();
    board.processDraw(tool);
    // Compared without a wait: once loading has ended, processDraw() runs its scripts within the
    // call.
    QCOMPARE(ran, scripts);
}

void TestDocViews::stepOnlyChangeEmitsNoPageNumber() {
    ZvDocObject::Outlets outlets;
    outlets.runScript = [](const QString&) {};
    outlets.sendPageInfo = [](const QVariantMap&) {};
    H5Widget view("doc.pdf", nullptr, shortTimings(), outlets);
    QSignalSpy pages(&view, &H5Widget::pageChanged);
    // Each pair is a page and a step, in a document of 5 pages. The page goes 1, 1, 1, 2, 2, so
    // pageChanged comes twice, with 1 and then 2; the repeat and the step changes add nothing.
    for (const QList<int>& change : {QList<int>{1, 0}, {1, 0}, {1, 2}, {2, 0}, {2, 1}})
        emit view.bridge()->pageChanged(change[0], change[1], 5);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0).first().toInt(), 1);
    QCOMPARE(pages.at(1).first().toInt(), 2);
    // The view's own settings: no context menu, the bridge's defaults for a plain view.
    QCOMPARE(view.contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(view.bridge()->isCanJump() && view.bridge()->isCanPen() && !view.bridge()->isWhite());
    // The bridge follows the logged-in role, which init() set to "1".
    QCOMPARE(view.bridge()->isTeacher(), true);
}

void TestDocViews::documentAddress_data() {
    QTest::addColumn<QString>("docId");
    QTest::addColumn<QString>("h5Url");
    QTest::addColumn<QString>("loaded");
    // A configured host is moved from http to https, while the loopback server in the next row
    // keeps http, which is what it speaks.
    QTest::newRow("configured host, made https") << "http://files.orvane.com/a.pptx"
                                                 << "http://files.orvane.com/a/index.html"
                                                 << "https://files.orvane.com/a/index.html";
    QTest::newRow("loopback host, as it is")
        << "http://local/b.pdf" << server.url("/b/index.html") << server.url("/b/index.html");
    // An empty third column means that no address is taken and nothing loads.
    QTest::newRow("elsewhere: not loaded") << "http://files.orvane.com/c.pdf"
                                           << "https://example.com/c/index.html"
                                           << "";
    // The id "test" has no entry in the model; its address is the configured sample host followed
    // by the fixed sample path.
    QTest::newRow("the sample") << "test"
                                << ""
                                << "https://sample.orvane.com" + QString(H5DocumentWidget::kSamplePath);
}

void TestDocViews::documentAddress() {
    QFETCH(QString, docId);
    QFETCH(QString, h5Url);
    QFETCH(QString, loaded);
    // The model is shared by the whole program and keeps its entries, so each row uses a document
    // id of its own. The sample row adds none.
    if (!h5Url.isEmpty()) DocumentViewModel::instance()->add(docId, {{"docId", docId}, {"h5Url", h5Url}});
    H5DocumentWidget view(docId, nullptr, shortTimings());
    QVERIFY(view.bridge()->isPpt() && view.bridge()->isCanPen());
    view.show();
    // h5Url() is settled as soon as the widget is shown, whereas url() changes after the load
    // delay; that is why the address is compared at once here and polled below.
    QCOMPARE(view.h5Url(), loaded);
    if (loaded.isEmpty()) {
        QTest::qWait(100);  // ten times the load delay
        QVERIFY(view.url().isEmpty());
    } else {
        QTRY_COMPARE(view.url().toString(), loaded);
    }
}

void TestDocViews::documentWithoutAddressRetriesAtTheNextShow() {
    const QString docId = "http://files.orvane.com/late.pdf";
    H5DocumentWidget view(docId, nullptr, shortTimings());
    view.show();
    // Long enough for the 10 ms load delay to have passed, so an empty address means that nothing
    // was loaded and not that the load is still to come.
    QTest::qWait(50);
    QVERIFY(view.url().isEmpty());  // the document id is no address
    view.hide();
    // The address arrives while the widget is hidden. The widget has to look in the model again at
    // its next show rather than remember the first miss.
    DocumentViewModel::instance()->add(docId, {{"docId", docId}, {"h5Url", "https://files.orvane.com/late/"}});
    view.show();
    QTRY_COMPARE(view.url().toString(), QString("https://files.orvane.com/late/"));
}

void TestDocViews::whiteboardAddressOnce() {
    H5BoardWidget board;
    // The board registers itself under this name when it is constructed, before it is shown.
    QCOMPARE(RoomPageBase::pageWidget("whiteBoard"), &board);
    QCOMPARE(board.accessibleName(), QString("白板"));
    QVERIFY(board.drawEnable());
    QVERIFY(board.bridge()->isWhite() && !board.bridge()->isCanJump());
    // The room id is percent-encoded, so "81&x=1" becomes 81%26x%3D1 and cannot add a parameter of
    // its own to the address.
    QCOMPARE(H5BoardWidget::boardAddress("81&x=1"),
             QString("https://live.orvane.com/zuva/hb/Whiteboard.html?ptv=5&single_page=1&opacity=0&image="
                     "https://live.orvane.com/zuva/hb/background-03.13.jpg&room_id=81%26x%3D1&document_id=whiteBoard"));
    // The spy is set up before the first show so that it counts the loads of both shows.
    QSignalSpy loads(&board, &H5Widget::loadStarted);
    QVERIFY(!board.webView());  // no web engine page while the board is not shown
    board.show();
    QTRY_COMPARE(board.url().toString(), H5BoardWidget::boardAddress(ApiWrapper::instance()->roomId()));
    board.hide();
    board.show();
    QTest::qWait(50);
    // Hiding and showing the board again must not load the page a second time, as that would start
    // the whiteboard anew.
    QVERIFY(loads.size() <= 1);
}

// A screen reader hears whether the page can be used: loading until its bridge says it is prepared,
// loading again with the next address, failed when the load fails.
void TestDocViews::viewSaysWhileItsPageLoads() {
    H5Widget view("loadingPage", nullptr, shortTimings());
    const QString loading = "正在加载";
    QCOMPARE(view.accessibleDescription(), loading);
    // The bridge is called directly, as the page would do it, so this step needs no web page.
    view.bridge()->pptChanged("zuvaPrepared");
    QCOMPARE(view.accessibleDescription(), QString());
    view.setUrl(server.url("/page.html"));
    QCOMPARE(view.accessibleDescription(), loading);
    // The failure is signalled by hand. No event loop runs between these steps, so the real load's
    // own result cannot arrive in between and change the description.
    emit view.loadFinished(false);
    QCOMPARE(view.accessibleDescription(), QString("加载失败"));
    // A page that reports itself prepared clears the failure text as well as the loading text.
    view.bridge()->pptChanged("zuvaPrepared");
    QCOMPARE(view.accessibleDescription(), QString());
}

// The page is at most 1098 x 608 and keeps that proportion when the area is smaller.
void TestDocViews::documentPageFits_data() {
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("view");
    QTest::newRow("1098 x 900") << QSize(1098, 900) << QSize(1098, 608);
    QTest::newRow("2000 x 608") << QSize(2000, 608) << QSize(1098, 608);
    // The width is the limit here: 500 * 608 / 1098 = 276.87, rounded down to 276.
    QTest::newRow("500 x 500") << QSize(500, 500) << QSize(500, 276);
}

void TestDocViews::documentPageFits() {
    QFETCH(QSize, area);
    QFETCH(QSize, view);
    logInAsRole("2");
    DocumentWidgetView page("http://files.orvane.com/fit.pdf", nullptr, DocumentWidgetView::Timings());
    page.resize(2200, 1300);  // from larger to smaller too
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The page controls under the area: the row of the page label and the strip.
    const int controls = page.findChild<QWidget*>("widgetBtnBg")->height() + page.thumbStrip()->height();
    QVERIFY(page.thumbStrip()->isVisible());
    // The controls' height is added to the window so that the area left for the page is exactly
    // the size given in the row.
    page.resize(area.width(), area.height() + controls);
    // The layout settles through the event loop, so the area is polled first; once it has the
    // right size, the page must already fit it.
    QTRY_COMPARE(page.findChild<QWidget*>("widget")->size(), area);
    QCOMPARE(page.h5View()->size(), view);
}

void TestDocViews::toggleShowsTheStripForATeacherOnly() {
    // The strip is on view from the start on both sides; only a teacher has its toggle.
    for (const QString& role : {QString("1"), QString("2")}) {
        // Role "1" is the teacher. The page is built after the log-in, once for each role.
        logInAsRole(role);
        DocumentWidgetView page("http://files.orvane.com/toggle.pdf", nullptr, DocumentWidgetView::Timings());
        page.show();
        auto* toggle = page.findChild<QPushButton*>("btnExpand");
        QVERIFY(toggle && toggle->isChecked() && page.thumbStrip()->isVisible());
        QCOMPARE(toggle->isVisible(), role == "1");
        // click() works on a hidden button too, so the other role's toggle really is unchecked
        // here and its strip still has to stay.
        toggle->click();  // checked -> unchecked: hidden for a teacher
        QCOMPARE(page.thumbStrip()->isHidden(), role == "1");
        toggle->click();
        QVERIFY(page.thumbStrip()->isVisible());
        // Nothing shown yet: the loading sign covers the web page, no page label.
        QVERIFY(page.loadingSign()->isVisible());
        QTRY_COMPARE(page.loadingSign()->geometry(), page.h5View()->geometry());
        QVERIFY(page.pageLabel()->text().isEmpty());
    }
}

void TestDocViews::stripFetchesOnceAndShowsArrivedThumbnails() {
    COvPPTMainWidget strip;
    strip.resize(835, 110);
    strip.show();
    const QStringList urls{server.url("/thumb/200x100.png"), server.url("/thumb/100x200.png"),
                           "https://example.com/thumb/3.png"};
    // The same list is set twice on purpose: the second call must neither add thumbnails nor fetch
    // again.
    strip.setList(urls);
    strip.setList(urls);
    QCOMPARE(strip.thumbCount(), 3);
    // A thumbnail stays hidden until its picture is there; if one has already arrived, it must
    // have its final size at once.
    for (PptThumbWidget* thumb : strip.thumbs()) QVERIFY(thumb->isHidden() || thumb->size() == QSize(176, 88));
    QTRY_VERIFY(!strip.thumbs().at(0)->isHidden() && !strip.thumbs().at(1)->isHidden());
    // Pictures are scaled to a height of 88 and keep their proportions: 200 x 100 becomes 176 x
    // 88, and 100 x 200 becomes 44 x 88.
    QCOMPARE(strip.thumbs().at(0)->size(), QSize(176, 88));
    QCOMPARE(strip.thumbs().at(1)->size(), QSize(44, 88));
    // Off the allowed hosts: never fetched, stays hidden.
    QVERIFY(strip.thumbs().at(2)->isHidden());
    // Both pictures have arrived by now, so a total of two means one request for each address in
    // spite of the two setList() calls.
    QCOMPARE(server.hits("/thumb/200x100.png") + server.hits("/thumb/100x200.png") <= 2, true);
}

void TestDocViews::stripKeepsItsFirstCount() {
    COvPPTMainWidget strip;
    QStringList five, eight;
    for (int i = 0; i < 8; ++i) (i < 5 ? five : eight) << QString("https://example.com/%1.png").arg(i);
    // The longer list starts with the same five addresses and adds three, like a document whose
    // later pages arrive afterwards.
    eight = five + eight;
    strip.setList(five);
    strip.setList(eight);
    QCOMPARE(strip.thumbCount(), 5);
    QCOMPARE(strip.thumbs().size(), 5);
    QImage picture(100, 50, QImage::Format_RGB32);
    // Indexes 5 to 7 lie past the fixed count of five and must be ignored rather than reach beyond
    // the list.
    for (int i = 5; i < 8; ++i) strip.setImage(i, picture);
    // A null picture must not bring up an empty thumbnail.
    strip.setImage(0, QImage());
    QVERIFY(strip.thumbs().at(0)->isHidden());
    // Index 4 is the last valid one. The 100 x 50 picture is enlarged to 176 x 88.
    strip.setImage(4, picture);
    QVERIFY(!strip.thumbs().at(4)->isHidden());
    QCOMPARE(strip.thumbs().at(4)->size(), QSize(176, 88));
}

void TestDocViews::stripStaysWithinThePages() {
    COvPPTMainWidget strip;
    QStringList urls;
    for (int i = 0; i < 10; ++i) urls << QString("https://example.com/p%1.png").arg(i);
    strip.setList(urls);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QSignalSpy asked(&strip, &COvPPTMainWidget::goPage);
    auto* left = strip.findChild<QPushButton*>("btnLeft");
    auto* right = strip.findChild<QPushButton*>("btnRight");
    const QList<QShortcut*> keys = strip.findChildren<QShortcut*>();
    QCOMPARE(keys.size(), 2);
    // Emits the shortcut's own signal, so the test does not depend on the offscreen window having
    // keyboard focus. This also goes past the arrows' enabled state, so the strip has to check the
    // page range itself.
    auto press = [&](Qt::Key key) {
        for (QShortcut* shortcut : keys)
            if (shortcut->key() == QKeySequence(key)) emit shortcut->activated();
    };
    // Page 1: nothing before it.
    strip.setCurrentIndex(1);
    QVERIFY(!left->isEnabled() && right->isEnabled());
    press(Qt::Key_Left);
    left->click();
    QVERIFY(asked.isEmpty());
    press(Qt::Key_Right);
    // takeFirst() also empties the spy, which the later isEmpty() and size() checks rely on.
    QCOMPARE(asked.takeFirst().first().toInt(), 2);
    // Out of range: ignored.
    strip.setCurrentIndex(0);
    strip.setCurrentIndex(11);
    // setCurrentIndex() takes page numbers from 1, while currentIndex() counts from 0. The answer
    // 0 means that page 1 is still current, so the request for page 2 did not turn the page by
    // itself.
    QCOMPARE(strip.currentIndex(), 0);
    // Page 10 of 10: Right is off and the key asks nothing.
    strip.setCurrentIndex(10);
    QVERIFY(left->isEnabled() && !right->isEnabled());
    // Page 10 is thumbnail 9, and selecting it takes the selection from the first one.
    QVERIFY(strip.thumbs().at(9)->isSelected() && !strip.thumbs().at(0)->isSelected());
    press(Qt::Key_Right);
    QVERIFY(asked.isEmpty());
    left->click();
    QCOMPARE(asked.takeFirst().first().toInt(), 9);
    // A click on thumbnail i asks for page i + 1.
    QTest::mousePress(strip.thumbs().at(3), Qt::LeftButton);
    QCOMPARE(asked.takeFirst().first().toInt(), 4);
    // A screen reader finds the arrows by name; their one action (toggle: they are checkable) presses
    // them, so it turns the page once, as a click does.
    strip.setCurrentIndex(4);
    for (QPushButton* arrow : {left, right}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(arrow);
        QVERIFY(accessible && accessible->actionInterface());
        QCOMPARE(accessible->text(QAccessible::Name), arrow == left ? QString("Previous page") : QString("Next page"));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Polled because the accessible action may press the button through the event loop.
        QTRY_COMPARE(asked.size(), 1);
        // From page 4 the arrows ask for 3 and then 5. The second answer is 5 and not 4 because a
        // request leaves the current page alone until setCurrentIndex() is called.
        QCOMPARE(asked.takeFirst().first().toInt(), arrow == left ? 3 : 5);
    }
    QTest::mouseClick(right, Qt::LeftButton);
    // The arrows are checkable, yet a mouse click must ask for one page only.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.takeFirst().first().toInt(), 5);
}

void TestDocViews::pictureOverlayCoversThePicture() {
    ImageDocumentWidget page;
    DocumentViewPlayWidget* view = page.playWidget();
    page.resize(900, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    test_scene scene;
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    view->showView(&scene, picture);
    QVERIFY(view->sceneView()->isVisible());
    // One size is much wider than the 4:3 picture and the other much taller, so the free margins
    // fall at the sides in one and above and below in the other.
    for (const QSize& size : {QSize(1000, 400), QSize(500, 900)}) {
        page.resize(size);
        QTRY_COMPARE(view->sceneView()->geometry(), view->videoRect());
        const QRect rect = view->videoRect();
        QVERIFY(!rect.isEmpty());
        // Compares the proportions in whole numbers by cross-multiplying. The tolerance of 800 is
        // one pixel of height: 533 x 400 gives 319800 against 320000, a difference of 200.
        QVERIFY(qAbs(rect.width() * 600 - rect.height() * 800) <= 800);  // the picture's proportions
        QVERIFY(rect.size() != view->size());                            // margins stay free
    }
    // Without a scene the overlay hides, even though a picture is still given.
    view->showView(nullptr, picture);
    QVERIFY(view->sceneView()->isHidden());
}

void TestDocViews::loadRealtime() {
    const QString docId = "http://files.orvane.com/realtime.pdf";
    DocumentViewModel::instance()->add(docId, {{"docId", docId}, {"h5Url", "https://files.orvane.com/rt/"}});
    // No timings are passed, so this runs with the default load delay.
    H5DocumentWidget view(docId);
    QSignalSpy started(&view, &H5Widget::loadStarted);
    QElapsedTimer clock;
    clock.start();
    view.show();
    // The load must not start within show() itself but after the delay.
    QCOMPARE(started.size(), 0);
    QTRY_VERIFY(!started.isEmpty());
    // The bound is one millisecond under the 10 ms delay, as timers and the clock round to whole
    // milliseconds.
    QVERIFY2(clock.elapsed() >= 9, qPrintable(QString::number(clock.elapsed())));
}

void TestDocViews::stripFillRealtime() {
    const QString docId = "http://files.orvane.com/strip.pdf";
    DocumentViewModel::instance()->add(
        docId, {{"docId", docId}, {"thumbUrls", "https://example.com/1.png|https://example.com/2.png"}});
    DocumentWidgetView page(docId);
    QElapsedTimer clock;
    clock.start();
    page.show();
    // The strip is still empty right after the show; it fills about a second later, and the bound
    // of 990 ms leaves a little room for timer rounding.
    QCOMPARE(page.thumbStrip()->thumbCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(page.thumbStrip()->thumbCount(), 2, 3000);
    QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestDocViews>(argc, argv); }

#include "tst_docviews.moc"
