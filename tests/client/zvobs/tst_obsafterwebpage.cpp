// The capture engine after the client has shown a web page: the web-pages plugin's view (Qt WebEngine)
// leaves its GL context current on the GUI thread, where the preview widget resets the engine's video
// and makes the screen's source, as a share does. Real engine with software GL under Xvfb
// (1280 x 720); the engine starts once per process.
#include <QApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "capture/zuvashowmodule.h"
#include "clienttestmain.h"
#include "common/webpages.h"
#include "common/webpageview.h"
#include "engineerrors.h"
#include "previewtestitems.h"
#include "zvobs/zuvapreviewwidget.h"

namespace {

constexpr int kLimitMs = 30000;
// Where the page's window is on the screen (and, the screen fitted to the composed frame and put out
// at its own size, on the shared frames).
const QRect kPageWindow(200, 120, 480, 320);
const QPoint kInside(440, 280);
const QPoint kOutside(60, 600);

// BT.601 partial-range YUV of a colour, as the frame tap hands it on.
Pixel yuvOf(const QColor& color) {
    const double r = color.red(), g = color.green(), b = color.blue();
    return {int(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255 + 0.5),
            int(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255 + 0.5),
            int(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255 + 0.5)};
}

bool near(const Pixel& got, const Pixel& want) {
    return qAbs(got.y - want.y) <= 8 && qAbs(got.u - want.u) <= 8 && qAbs(got.v - want.v) <= 8;
}

QColor screenAt(const QPoint& point) {
    return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool sameColour(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
}

QUrl pageOf(const QColor& color) {
    return QUrl("data:text/html,<body style='margin:0;background:" + color.name().replace('#', "%23") + "'></body>");
}

}  // namespace

class TestObsAfterWebPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(engineStarted(this, kLimitMs)); }

    // The share's frames show the screen with the page on it, and follow the page when it changes.
    void shareAfterAWebPageShowsThePage() {
        const QColor first("#2060c0"), second("#c08020");
        WebPageFactory* factory = WebPages::factory();
        QVERIFY(factory);
        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.setGeometry(kPageWindow);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bool loaded = false;
        WebPageSetup setup;
        setup.allowed = [](const QUrl& url) { return url.scheme() == "data"; };
        setup.loadFinished = [&loaded](bool ok) { loaded = ok; };
        WebPageView* page = factory->createView(setup, &window);
        layout->addWidget(page->widget());
        page->loadPage(pageOf(first));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(loaded, kLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(screenAt(kInside), first), kLimitMs);
        // What the engine meets on this thread: the page's GL context, left current.
        QVERIFY(QOpenGLContext::currentContext());

        EngineErrors errors;
        auto widget = makeWidget(1280, 720);
        widget->changeCurrentScene(widget->addScene(true));
        widget->addDesktop(0);
        FrameWatch frames(widget.get());
        widget->startGetWholeVideo(true);
        const auto shows = [&](const QColor& color) {
            return frames.count > 0 && near(frames.at(kInside.x(), kInside.y()), yuvOf(color)) &&
                   near(frames.at(kOutside.x(), kOutside.y()), yuvOf(screenAt(kOutside)));
        };
        const auto seen = [&] {
            if (frames.count == 0) return QString("no frame");
            const Pixel inside = frames.at(kInside.x(), kInside.y());
            return QString("Y %1 U %2 V %3 inside").arg(inside.y).arg(inside.u).arg(inside.v);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(shows(first), qPrintable(seen()), kLimitMs);

        // The page still draws beside the engine, and the share follows it.
        page->runScript(QString("document.body.style.background='%1'").arg(second.name()), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(screenAt(kInside), second), kLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(shows(second), qPrintable(seen()), kLimitMs);
        widget->stopGetWholeVideo();
        widget.reset();
        QCOMPARE(errors.count.load(), 0);
    }
};

ZV_QTEST_MAIN(TestObsAfterWebPage)
#include "tst_obsafterwebpage.moc"
