#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMovie>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>
#include <QtTest>
#include <memory>

#include "clienttestmain.h"
#include "common/autoheighttextedit.h"
#include "common/browseropener.h"
#include "common/desktopbrowser.h"
#include "common/desktopopener.h"
#include "common/httpdownloader.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "common/mtr_audio_display.h"
#include "common/shownmovie.h"
#include "common/widgetresources.h"
#include "common/zvcamerashow.h"
#include "common/zvpixmapwidget.h"
#include "common/zvstackedwidget.h"
#include "common/zvuseravatar.h"
#include "localhttpserver.h"
#include "paintcounter.h"

namespace {

// The pages and the carousel share this size, so a page covers the widget exactly and sample
// points follow directly: a slide progress of 50 puts the border between two pages at x = 50.
const int kPageWidth = 100;
const int kPageHeight = 60;

QPixmap filled(const QColor& color, int width = kPageWidth, int height = kPageHeight) {
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return pixmap;
}

// Encodes an 8 x 8 picture in memory. The buffer writes straight into bytes and has to be open for
// writing before save() can use it.
QByteArray pngOf(const QColor& color) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled(color, 8, 8).toImage().save(&buffer, "PNG");
    return bytes;
}

// The length is passed along because PNG data contains zero bytes; building the string from the
// pointer alone would cut it at the first one.
std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<size_t>(bytes.size())); }

// grab() renders the widget afresh on each call, so the colour reflects the state at that moment.
// Widget and image coordinates agree at a device pixel ratio of 1.
QColor pixel(QWidget* widget, int x, int y) { return widget->grab().toImage().pixelColor(x, y); }

// Each channel, alpha included, may differ by the tolerance. Half of 255 can round to 127 or 128,
// and both match an expected 128.
bool near(const QColor& actual, const QColor& expected, int tolerance = 3) {
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance && qAbs(actual.alpha() - expected.alpha()) <= tolerance;
}

// A macro rather than a function, so that a failure reports the caller's line and leaves the test
// itself, not just a helper. The actual colour is evaluated once, because it usually involves
// rendering a whole widget, and the message then names the very colour that was compared.
#define VERIFY_COLOR(actual, expected)                                                                    \
    do {                                                                                                  \
        const QColor a_ = (actual);                                                                       \
        QVERIFY2(near(a_, (expected)),                                                                    \
                 qPrintable(a_.name(QColor::HexArgb) + " != " + QColor(expected).name(QColor::HexArgb))); \
    } while (0)

// Tells the carousel's animations apart by the property they drive. The search covers children at
// any depth and yields null when no animation drives that property, which running() does not check
// for.
QPropertyAnimation* animationOn(QObject* carousel, const char* property) {
    const auto animations = carousel->findChildren<QPropertyAnimation*>();
    for (QPropertyAnimation* animation : animations) {
        if (animation->propertyName() == property) return animation;
    }
    return nullptr;
}

bool running(QPropertyAnimation* animation) { return animation->state() == QAbstractAnimation::Running; }

// Packs samples as 16-bit little-endian whatever the host's byte order: 16384 becomes the bytes 00
// 40.
QByteArray pcmOf(const QList<qint16>& samples) {
    QByteArray bytes(samples.size() * 2, '\0');
    for (int i = 0; i < samples.size(); ++i) qToLittleEndian<qint16>(samples.at(i), bytes.data() + 2 * i);
    return bytes;
}

// Pages are red (0), green (1) and blue (2), so a sampled colour names its page. The black
// background belongs to no page and therefore shows where a transition leaves the widget
// uncovered.
std::unique_ptr<ZvStackedWidget> threePageCarousel() {
    auto carousel = std::make_unique<ZvStackedWidget>();
    carousel->addItems(QList<QPixmap>{filled(Qt::red), filled(Qt::green), filled(Qt::blue)});
    carousel->setBackgroundColor(Qt::black);
    carousel->setFixedSize(kPageWidth, kPageHeight);
    carousel->show();
    return carousel;
}

// The meter's two expected colours: the track is what shows where a bar has no level, the bar
// colour is the filled part.
const QColor kTrack("#dddddd");
const QColor kBar("#333333");

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first; a slot
// ending in _data supplies the rows for the test of the same name. The two members live through
// the whole run, so the order matters wherever a test looks at the cache or at request counts.
class SmallWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void carouselPagesFromPicturesAndPaths();
    void moveNextFromLastSlidesToFirstLeftward();
    void moveFrontFromFirstStillSlidesLeftward();
    void rotateShowsOldPageThenNewPage();
    void fadeCrossFadesAndShrinks();
    void transitionToMissingPageDoesNothing();
    void transitionDuringTransitionSettlesAtOnce();
    void slideLoopCyclesThroughPages();
    void slideLoopWithRealTimings();
    void loopNeedsTwoPages();
    void stopDuringSlideSettlesAndRestoresDuration();
    void loopPauseSkipsAPage();

    // Has to run before cachedAvatarGetsItsSize: it expects red.png to come over the network, with
    // the size still unchanged right after the call. With the picture already cached, that check
    // would fail.
    void avatarsKeepTheirOwnPicture();
    void cachedAvatarGetsItsSize();
    void avatarWithBytesThatAreNoPicture();
    void avatarFromPathAndPixmapIsClippedToEllipse();

    void meterPeak_data();
    void meterPeak();
    void meterTenthBufferGivesTenBars();
    void meterNineBuffersCauseNoRepaint();

    void textEditGrowsAndShrinksWithItsLines();
    void textEditRefitsAfterShow();
    void cameraShowIsAnEmptyFrame();
    void movieRunsOnlyWhileItsLabelIsShown();

    void noBrowserGivesANotice();
    void desktopHandOffTellsWhenNotTaken_data();
    void desktopHandOffTellsWhenNotTaken();

private:
    // Holds the download cache and the pictures the tests write; the folder goes away with this
    // object.
    QTemporaryDir m_home;
    // Counts requests per path across all tests, so a test that is not the first to use a path
    // compares against a count taken beforehand.
    LocalHttpServer m_server;
};

void SmallWidgetsTest::initTestCase() {
    QVERIFY(m_home.isValid());
    // Avatars use the shared downloader's disk cache: keep it in a temporary folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + "/cache"));
    // Stops the run if the cache folder did not follow the variable, before a test can read or
    // fill the user's own cache.
    QVERIFY(HttpDownloader::cacheDir().startsWith(m_home.path()));

    // The handlers below capture these strings by value, since they are called long after this
    // function has returned.
    const std::string red = toStd(pngOf(Qt::red));
    const std::string green = toStd(pngOf(Qt::green));
    m_server.routes().Get(
        "/red.png", [red](const httplib::Request&, httplib::Response& res) { res.set_content(red, "image/png"); });
    m_server.routes().Get("/green.png", [green](const httplib::Request&, httplib::Response& res) {
        res.set_content(green, "image/png");
    });
    QVERIFY(m_server.start());
}

// --- ZvStackedWidget ---------------------------------------------------------------------------

void SmallWidgetsTest::carouselPagesFromPicturesAndPaths() {
    const QString path = m_home.path() + "/page.png";
    QVERIFY(filled(Qt::yellow, 4, 4).save(path));

    ZvStackedWidget carousel;
    // A path that cannot be loaded still produces a page, with a null pixmap, so the pages after
    // it keep their index: the cyan picture becomes page 2.
    carousel.addItems(QStringList{path, m_home.path() + "/missing.png"});
    carousel.addItem(filled(Qt::cyan));
    QCOMPARE(carousel.count(), 3);
    auto* first = qobject_cast<ZvPixmapWidget*>(carousel.widget(0));
    auto* second = qobject_cast<ZvPixmapWidget*>(carousel.widget(1));
    QVERIFY(first && second);
    QCOMPARE(first->pixmap().size(), QSize(4, 4));
    QVERIFY(second->pixmap().isNull());
    QCOMPARE(carousel.currentIndex(), 0);
}

void SmallWidgetsTest::moveNextFromLastSlidesToFirstLeftward() {
    auto carousel = threePageCarousel();
    carousel->setCurrentIndex(2);
    QPropertyAnimation* slide = animationOn(carousel.get(), "moveValue");
    QVERIFY(slide);

    // From page 2 of 0 to 2 the next page wraps round to 0. The slide runs up to +100, the same
    // direction as between neighbouring pages, instead of running back across the widget.
    carousel->moveNext();
    QVERIFY(running(slide));
    QCOMPARE(slide->endValue().toFloat(), float(kPageWidth));
    // Half-way: the old (blue) page has left by half to the left, the new (red) one follows it.
    carousel->setMoveValue(kPageWidth / 2);
    // Animations advance from the event loop, which does not run between setting the value and
    // these grabs, so the progress of 50 holds. Blue then covers x = 0 to 49 and red x = 50 to 99;
    // 25 and 75 lie in the middle of each half.
    VERIFY_COLOR(pixel(carousel.get(), 25, 30), QColor(Qt::blue));
    VERIFY_COLOR(pixel(carousel.get(), 75, 30), QColor(Qt::red));

    QTRY_COMPARE(carousel->currentIndex(), 0);
    QVERIFY(!running(slide));
    // The progress returns to 0 once the page has changed, so that the settled widget paints page
    // 0 unshifted.
    QCOMPARE(carousel->moveValue(), 0.0f);
    QVERIFY(carousel->widget(0)->isVisible());
    VERIFY_COLOR(pixel(carousel.get(), 25, 30), QColor(Qt::red));
}

void SmallWidgetsTest::moveFrontFromFirstStillSlidesLeftward() {
    auto carousel = threePageCarousel();
    carousel->setMoveDuration(200);  // the default 1000 ms runs in the case above
    // Going back from page 0 wraps to page 2. Although this is a step backwards, the old page is
    // expected on the left and the new one coming in from the right, just as with moveNext().
    carousel->moveFront();
    QPropertyAnimation* slide = animationOn(carousel.get(), "moveValue");
    QVERIFY(running(slide));
    carousel->setMoveValue(kPageWidth / 2);
    VERIFY_COLOR(pixel(carousel.get(), 25, 30), QColor(Qt::red));
    VERIFY_COLOR(pixel(carousel.get(), 75, 30), QColor(Qt::blue));
    QTRY_COMPARE(carousel->currentIndex(), 2);
}

void SmallWidgetsTest::rotateShowsOldPageThenNewPage() {
    auto carousel = threePageCarousel();
    carousel->rotateNext();
    QPropertyAnimation* turn = animationOn(carousel.get(), "rotateVal");
    QVERIFY(running(turn));
    QCOMPARE(turn->duration(), 500);

    // The progress is an angle. At 30 and 45 the old page is still the one in view, at 150 it is
    // the new one, so the swap lies between those values.
    carousel->setRotateVal(30);
    VERIFY_COLOR(pixel(carousel.get(), 50, 30), QColor(Qt::red));
    // At 45 degrees the page is narrower and smaller: the background shows at the sides.
    carousel->setRotateVal(45);
    VERIFY_COLOR(pixel(carousel.get(), 50, 30), QColor(Qt::red));
    VERIFY_COLOR(pixel(carousel.get(), 2, 30), QColor(Qt::black));
    VERIFY_COLOR(pixel(carousel.get(), 50, 1), QColor(Qt::black));
    carousel->setRotateVal(150);
    VERIFY_COLOR(pixel(carousel.get(), 50, 30), QColor(Qt::green));

    QTRY_COMPARE(carousel->currentIndex(), 1);
    // As with the slide, the angle has to be back at 0 when the new page is current.
    QCOMPARE(carousel->rotateVal(), 0.0f);
}

void SmallWidgetsTest::fadeCrossFadesAndShrinks() {
    auto carousel = threePageCarousel();
    carousel->setCurrentIndex(2);
    // From page 2 the page in front is 1, so blue fades to green.
    carousel->fadeFront();
    QPropertyAnimation* fade = animationOn(carousel.get(), "fadeValue");
    QVERIFY(running(fade));

    // Scale 1.0: a pure cross-fade over the whole widget.
    carousel->setFadeValue(50);
    // At 50 the old page stands at half strength over black, 255 / 2 or about 128 of blue, with no
    // green in it. At 150 the new page is at half strength with no blue left. The pages thus fade
    // one after the other instead of mixing. Two opposite corners are sampled to show that the
    // picture covers the whole widget.
    VERIFY_COLOR(pixel(carousel.get(), 1, 1), QColor(0, 0, 128));
    VERIFY_COLOR(pixel(carousel.get(), 98, 58), QColor(0, 0, 128));
    carousel->setFadeValue(150);
    VERIFY_COLOR(pixel(carousel.get(), 1, 1), QColor(0, 128, 0));
    QTRY_COMPARE(carousel->currentIndex(), 1);

    // With shrinking, the pictures leave the background around them.
    carousel->setFadeScaled(0.5);
    carousel->setFadeDuration(200);
    carousel->fadeNext();
    QVERIFY(running(fade));
    carousel->setFadeValue(50);
    // Page 1 is now the old page, so half strength means half green. The centre is still covered,
    // while x = 2 lies outside the shrunken picture.
    VERIFY_COLOR(pixel(carousel.get(), 50, 40), QColor(0, 128, 0));
    VERIFY_COLOR(pixel(carousel.get(), 2, 40), QColor(Qt::black));
    QTRY_COMPARE(carousel->currentIndex(), 2);
}

void SmallWidgetsTest::transitionToMissingPageDoesNothing() {
    auto carousel = threePageCarousel();
    QSignalSpy changed(carousel.get(), &QStackedWidget::currentChanged);
    // Three pages have the indexes 0 to 2: 7 is far outside, -1 lies below the range and 3 is the
    // first index past its end.
    carousel->moveIndex(7);
    carousel->rotate(-1);
    carousel->fadeIndex(3);
    QVERIFY(!running(animationOn(carousel.get(), "moveValue")));
    QVERIFY(!running(animationOn(carousel.get(), "rotateVal")));
    QVERIFY(!running(animationOn(carousel.get(), "fadeValue")));
    QVERIFY(carousel->currentWidget()->isVisible());

    // With no pages there is neither a current page nor a neighbour to compute; wrapping by the
    // page count would divide by zero here.
    ZvStackedWidget empty;
    empty.show();
    empty.moveNext();
    empty.rotateFront();
    empty.fadeNext();
    empty.startLoopMove(10, 10);
    // Gives the loop, with its pause of 10 ms, time for several rounds before it is stopped.
    QTest::qWait(50);
    empty.stopLoopMove();
    QCOMPARE(empty.count(), 0);
    // Refers to the three-page carousel: its spy has been watching since before the invalid
    // requests.
    QCOMPARE(changed.count(), 0);
}

void SmallWidgetsTest::transitionDuringTransitionSettlesAtOnce() {
    auto carousel = threePageCarousel();
    carousel->setMoveDuration(200);
    carousel->moveIndex(1);
    // No event loop runs between the two calls, so this one certainly finds the first slide
    // unfinished.
    carousel->moveIndex(2);
    // The first slide ended on the page just requested.
    QCOMPARE(carousel->currentIndex(), 2);
    // The index is already 2, yet a slide is still under way; when it ends, the index must not
    // fall back to 1.
    QVERIFY(running(animationOn(carousel.get(), "moveValue")));
    QTRY_VERIFY(!running(animationOn(carousel.get(), "moveValue")));
    QCOMPARE(carousel->currentIndex(), 2);
}

void SmallWidgetsTest::slideLoopCyclesThroughPages() {
    auto carousel = threePageCarousel();
    QList<int> shown;
    connect(carousel.get(), &QStackedWidget::currentChanged, this, [&shown](int index) { shown << index; });

    // Pause first, slide time second. The second value becomes the animation's duration for as
    // long as the loop lasts.
    carousel->startLoopMove(100, 50);
    QCOMPARE(animationOn(carousel.get(), "moveValue")->duration(), 50);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 4, 5000);
    carousel->stopLoopMove();
    // Starting on page 0, the loop goes 1, 2, then wraps to 0 and on to 1. Only the first four
    // entries are compared, because stopping in the middle of a slide settles it and may add
    // another change.
    QCOMPARE(shown.mid(0, 4), (QList<int>{1, 2, 0, 1}));

    QVERIFY(!running(animationOn(carousel.get(), "moveValue")));
    QCOMPARE(animationOn(carousel.get(), "moveValue")->duration(), 1000);
    const int settled = shown.size();
    // Longer than one full round of 100 + 50 ms, so a timer left running after the stop would show
    // up as a further page change.
    QTest::qWait(250);
    QCOMPARE(shown.size(), settled);
}

void SmallWidgetsTest::slideLoopWithRealTimings() {
    auto carousel = threePageCarousel();
    QElapsedTimer clock;
    clock.start();
    carousel->startLoopMove(3000, 500);
    QCOMPARE(animationOn(carousel.get(), "moveValue")->duration(), 500);

    // A pause of 3 s, then a slide of 0.5 s, before page 1 is current.
    QTRY_COMPARE_WITH_TIMEOUT(carousel->currentIndex(), 1, 8000);
    const qint64 elapsed = clock.elapsed();
    // The nominal time is 3000 + 500 = 3500 ms. A coarse Qt timer may fire 5 % early, and 2850 +
    // 500 = 3350 still passes. The upper bound leaves room for a slow machine but stays below the
    // 7000 ms at which a second round would end.
    QVERIFY2(elapsed >= 3200, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));

    carousel->stopLoopMove();
    QCOMPARE(animationOn(carousel.get(), "moveValue")->duration(), 1000);
}

void SmallWidgetsTest::loopNeedsTwoPages() {
    ZvStackedWidget carousel;
    carousel.addItem(filled(Qt::red));
    carousel.show();
    // Attached after the page was added, because a stacked widget already reports a change when
    // its first page becomes current.
    QSignalSpy changed(&carousel, &QStackedWidget::currentChanged);
    carousel.startLoopRotate(10, 10);
    // Enough for many rounds of a 10 ms loop, had one been started for the single page.
    QTest::qWait(150);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!running(animationOn(&carousel, "rotateVal")));
    carousel.stopLoopRotate();
    // The 10 ms asked for must not stick: after the stop the turn has its default duration again.
    QCOMPARE(animationOn(&carousel, "rotateVal")->duration(), 500);
}

void SmallWidgetsTest::stopDuringSlideSettlesAndRestoresDuration() {
    auto carousel = threePageCarousel();
    // Different from the default of 1000, so the last check can tell restoring the caller's
    // duration from resetting to the default.
    carousel->setMoveDuration(700);
    QPropertyAnimation* slide = animationOn(carousel.get(), "moveValue");
    // A short pause and a long slide: the stop below is sure to land in the middle of the
    // movement.
    carousel->startLoopMove(10, 2000);
    QTRY_VERIFY(running(slide));
    carousel->stopLoopMove();
    QVERIFY(!running(slide));
    // Stopping completes the slide at once instead of returning to page 0.
    QCOMPARE(carousel->currentIndex(), 1);
    QVERIFY(carousel->currentWidget()->isVisible());
    QCOMPARE(slide->duration(), 700);
}

void SmallWidgetsTest::loopPauseSkipsAPage() {
    auto carousel = threePageCarousel();
    QList<int> shown;
    connect(carousel.get(), &QStackedWidget::currentChanged, this, [&shown](int index) { shown << index; });
    carousel->loopPasue();  // no loop: nothing happens
    carousel->startFadeRotate(200, 20);
    carousel->loopPasue();
    QTRY_VERIFY(!shown.isEmpty());
    carousel->stopFadeRotate();
    // Without the pause the first change would go from 0 to 1. The paused loop passes over page 1
    // and shows 2 first.
    QCOMPARE(shown.first(), 2);
}

// --- ZvUserAvatar ------------------------------------------------------------------------------

void SmallWidgetsTest::avatarsKeepTheirOwnPicture() {
    ZvUserAvatar redAvatar;
    ZvUserAvatar greenAvatar;
    QCOMPARE(redAvatar.size(), QSize(25, 25));
    // Both requests are under way at the same time, so a reply handed to the wrong avatar would
    // show up as a wrong colour or size.
    redAvatar.setAvatarUrl(m_server.url("/red.png"), QSize(40, 40));
    greenAvatar.setAvatarUrl(m_server.url("/green.png"), QSize(30, 30));
    QCOMPARE(redAvatar.avatarUrl(), m_server.url("/red.png"));
    // The size waits for the picture.
    QCOMPARE(redAvatar.size(), QSize(25, 25));

    QTRY_COMPARE(redAvatar.size(), QSize(40, 40));
    QTRY_COMPARE(greenAvatar.size(), QSize(30, 30));
    VERIFY_COLOR(pixel(&redAvatar, 20, 20), QColor(Qt::red));
    VERIFY_COLOR(pixel(&greenAvatar, 15, 15), QColor(Qt::green));
    // The first use of this path in the run, so the total count is exactly this avatar's single
    // request.
    QCOMPARE(m_server.hits("/red.png"), 1);
}

void SmallWidgetsTest::cachedAvatarGetsItsSize() {
    // With red.png in the cache (a first avatar fetched it) the picture arrives inside setAvatarUrl.
    {
        ZvUserAvatar first;
        first.setAvatarUrl(m_server.url("/red.png"), QSize(40, 40));
        QTRY_COMPARE(first.size(), QSize(40, 40));
    }
    // Makes sure the cache really holds the picture; otherwise the checks below would be testing
    // an ordinary download.
    QVERIFY(!HttpDownloader::getCache(m_server.url("/red.png")).isEmpty());
    const int hits = m_server.hits("/red.png");
    ZvUserAvatar avatar;
    avatar.setAvatarUrl(m_server.url("/red.png"), QSize(36, 36));
    // A plain comparison without waiting: the size has to be set by the time setAvatarUrl()
    // returns.
    QCOMPARE(avatar.size(), QSize(36, 36));
    VERIFY_COLOR(pixel(&avatar, 18, 18), QColor(Qt::red));
    QCOMPARE(m_server.hits("/red.png"), hits);
}

void SmallWidgetsTest::avatarWithBytesThatAreNoPicture() {
    ZvUserAvatar avatar;
    avatar.setAvatarUrl(m_server.url("/nothing-here"), QSize(32, 32));
    // The finish slot is called directly with three kinds of result. Empty bytes and bytes for
    // another address leave the avatar alone; bytes for its own address are accepted even when
    // they are no picture, giving it the requested 32 x 32 and nothing to paint, hence the alpha
    // of 0.
    avatar.onDownloaderFinished(QByteArray(), avatar.avatarUrl());
    QCOMPARE(avatar.size(), QSize(25, 25));
    avatar.onDownloaderFinished("not a picture", m_server.url("/someone-else"));
    QCOMPARE(avatar.size(), QSize(25, 25));
    avatar.onDownloaderFinished("not a picture", avatar.avatarUrl());
    QCOMPARE(avatar.size(), QSize(32, 32));
    QCOMPARE(pixel(&avatar, 16, 16).alpha(), 0);
}

void SmallWidgetsTest::avatarFromPathAndPixmapIsClippedToEllipse() {
    const QString path = m_home.path() + "/face.png";
    QVERIFY(filled(Qt::blue, 10, 10).save(path));
    ZvUserAvatar fromPath(path, QSize(50, 50));
    QCOMPARE(fromPath.size(), QSize(50, 50));
    VERIFY_COLOR(pixel(&fromPath, 25, 25), QColor(Qt::blue));
    // The ellipse has a radius of 25 around (25, 25). The pixels at (1, 1) and (48, 48) lie about
    // 33 from that centre, so they must stay fully transparent.
    QCOMPARE(pixel(&fromPath, 1, 1).alpha(), 0);
    QCOMPARE(pixel(&fromPath, 48, 48).alpha(), 0);

    ZvUserAvatar fromPixmap;
    fromPixmap.setAvatarPixmap(filled(Qt::green, 5, 5), QSize(20, 40));
    QCOMPARE(fromPixmap.size(), QSize(20, 40));
    VERIFY_COLOR(pixel(&fromPixmap, 10, 20), QColor(Qt::green));
    QCOMPARE(pixel(&fromPixmap, 0, 0).alpha(), 0);

    // Setting a picture again replaces both the old picture and the old size.
    fromPixmap.setAvatarPath(path, QSize(24, 24));
    QCOMPARE(fromPixmap.size(), QSize(24, 24));
    VERIFY_COLOR(pixel(&fromPixmap, 12, 12), QColor(Qt::blue));
}

// --- mtr_audio_display -------------------------------------------------------------------------

void SmallWidgetsTest::meterPeak_data() {
    QTest::addColumn<QByteArray>("pcm");
    QTest::addColumn<int>("peak");

    QTest::newRow("empty") << QByteArray() << 0;
    // Half a sample counts as no sample, so the result is 0 and not 127.
    QTest::newRow("one byte") << QByteArray(1, '\x7f') << 0;
    QTest::newRow("silence") << pcmOf({0, 0, 0}) << 0;
    // The peak never drops below 0, however loud the negative half of the signal is.
    QTest::newRow("only negative") << pcmOf({-1, -32768, -20000}) << 0;
    // -30000 is larger in magnitude, but only positive values count, so 16384 wins.
    QTest::newRow("positive peak, not absolute") << pcmOf({-30000, 100, 16384, -5}) << 16384;
    QTest::newRow("full scale") << pcmOf({32767}) << 32767;
    // The bytes 00 01 read as 0x0001 in big-endian order would give 1; little-endian gives 0x0100
    // = 256.
    QTest::newRow("little endian") << QByteArray::fromHex("0001") << 256;
    // 10 00 is 0x0010 = 16. The lone ff has no second byte, and reading it as a sample would run
    // past the end of the buffer.
    QTest::newRow("odd trailing byte ignored") << QByteArray::fromHex("1000ff") << 16;
}

void SmallWidgetsTest::meterPeak() {
    QFETCH(QByteArray, pcm);
    QFETCH(int, peak);
    QCOMPARE(mtr_audio_display::peakOf(pcm), peak);
}

void SmallWidgetsTest::meterTenthBufferGivesTenBars() {
    mtr_audio_display meter;
    QCOMPARE(meter.size(), QSize(60, 22));

    // One buffer per bar, in order from the left. Bars are 3 pixels wide and start every 5 pixels,
    // so bar n is sampled at x = 5n + 1: 1, 6, 11, 16 and, for the tenth, 46.
    const QList<QByteArray> buffers{pcmOf({32767}),    pcmOf({16384, -32768}),
                                    pcmOf({-100, -2}), QByteArray(1, '\x7f'),
                                    pcmOf({0}),        pcmOf({0}),
                                    pcmOf({0}),        pcmOf({0}),
                                    pcmOf({0}),        pcmOf({32767})};
    for (int i = 0; i < 9; ++i) meter.CalculateMaxPcm(buffers.at(i));
    // Nine buffers: no levels yet, only the grey tracks.
    QImage frame = meter.grab().toImage();
    VERIFY_COLOR(frame.pixelColor(1, 10), kTrack);
    VERIFY_COLOR(frame.pixelColor(1, 21), kTrack);

    meter.CalculateMaxPcm(buffers.at(9));
    frame = meter.grab().toImage();
    // Full scale: the bar fills the whole visible height.
    VERIFY_COLOR(frame.pixelColor(1, 0), kBar);
    VERIFY_COLOR(frame.pixelColor(1, 21), kBar);
    // 16384: half the meter's height, a bar from y = 11 downwards.
    VERIFY_COLOR(frame.pixelColor(6, 10), kTrack);
    // y = 11 is left out, because the bar's upper edge falls there and rounding could colour it
    // either way.
    VERIFY_COLOR(frame.pixelColor(6, 12), kBar);
    VERIFY_COLOR(frame.pixelColor(6, 21), kBar);
    // Negative samples only, and a one-byte buffer: level 0.
    VERIFY_COLOR(frame.pixelColor(11, 21), kTrack);
    VERIFY_COLOR(frame.pixelColor(16, 21), kTrack);
    VERIFY_COLOR(frame.pixelColor(46, 0), kBar);
    // Bars span 48 of the 60 pixels; the gaps between them and the rest stay untouched.
    VERIFY_COLOR(frame.pixelColor(47, 10), kBar);
    // The background colour depends on the widget's surroundings, so it is sampled and then
    // compared with the gaps at x = 3, 4 and 48 instead of being named.
    const QColor untouched = frame.pixelColor(55, 10);
    QVERIFY(untouched != kTrack && untouched != kBar);
    QCOMPARE(frame.pixelColor(48, 10), untouched);
    QCOMPARE(frame.pixelColor(3, 10), untouched);
    QCOMPARE(frame.pixelColor(4, 10), untouched);

    // A repaint before the next set shows the same bars; without new sets they fall to silence.
    frame = meter.grab().toImage();
    VERIFY_COLOR(frame.pixelColor(1, 21), kBar);
    VERIFY_COLOR(frame.pixelColor(46, 0), kBar);
    // Waits out the time the meter holds its levels, plus a margin of 50 ms; after that even the
    // full-scale bars show only their track.
    QTest::qWait(mtr_audio_display::kHoldMs + 50);
    frame = meter.grab().toImage();
    VERIFY_COLOR(frame.pixelColor(1, 21), kTrack);
    VERIFY_COLOR(frame.pixelColor(46, 0), kTrack);
}

void SmallWidgetsTest::meterNineBuffersCauseNoRepaint() {
    mtr_audio_display meter;
    PaintCounter counter;
    meter.installEventFilter(&counter);
    meter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&meter));
    QTRY_VERIFY(counter.paints >= 1);
    // Lets paints caused by showing the window arrive before the baseline is taken.
    QTest::qWait(20);
    const int before = counter.paints;

    // One buffer short of a set. Qt merges update requests, so even nine of them might give a
    // single paint; any increase at all is therefore a failure.
    for (int i = 0; i < 9; ++i) meter.CalculateMaxPcm(pcmOf({1000}));
    QTest::qWait(50);
    QCOMPARE(counter.paints, before);

    // Completes the set of ten, which brings the repaint.
    meter.CalculateMaxPcm(pcmOf({1000}));
    QTRY_COMPARE(counter.paints, before + 1);
}

// --- AutoHeightTextEdit ------------------------------------------------------------------------

void SmallWidgetsTest::textEditGrowsAndShrinksWithItsLines() {
    AutoHeightTextEdit edit;
    edit.setFixedWidth(200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    edit.setPlainText("one");
    const int oneLine = edit.height();
    const QMargins margins = edit.contentsMargins();
    // The height is the document's height plus both margins, with the fraction cut off. It is read
    // straight after setPlainText(), so the field has to resize within that call.
    QCOMPARE(oneLine, int(margins.top() + edit.document()->size().height() + margins.bottom()));

    edit.setPlainText("one\ntwo\nthree");
    const int threeLines = edit.height();
    const int lineSpacing = edit.fontMetrics().lineSpacing();
    // Two more lines should add two line spacings; the 3 pixels absorb the rounding between font
    // metrics and document layout.
    QVERIFY2(qAbs(threeLines - oneLine - 2 * lineSpacing) <= 3,
             qPrintable(QString("%1 %2 %3").arg(oneLine).arg(threeLines).arg(lineSpacing)));
    QVERIFY(!edit.verticalScrollBar()->isVisible());

    edit.setPlainText("one");
    // Shrinking must lead back to exactly the first height.
    QCOMPARE(edit.height(), oneLine);

    // The text given at construction is fitted once the field is shown.
    AutoHeightTextEdit rich("<b>a</b><br>b<br>c");
    AutoHeightTextEdit single("<b>a</b>");
    rich.setFixedWidth(200);
    single.setFixedWidth(200);
    rich.show();
    single.show();
    // Both texts begin with the same bold line and one has two more breaks, so they differ by two
    // lines. The check waits, since the fit follows the showing.
    QTRY_VERIFY2(qAbs(rich.height() - single.height() - 2 * lineSpacing) <= 3,
                 qPrintable(QString("%1 %2").arg(rich.height()).arg(single.height())));
}

void SmallWidgetsTest::textEditRefitsAfterShow() {
    // 220 characters without a line break: any height above one line comes from wrapping at 120
    // pixels.
    AutoHeightTextEdit edit(QString("many words ").repeated(20));
    edit.setFixedWidth(120);
    edit.show();
    // Line breaks appear only once the layout gave the field its width; the height follows them.
    const int lineSpacing = edit.fontMetrics().lineSpacing();
    QTRY_VERIFY(edit.height() > 4 * lineSpacing);
    const QMargins margins = edit.contentsMargins();
    QCOMPARE(edit.height(), int(margins.top() + edit.document()->size().height() + margins.bottom()));
    QVERIFY(!edit.verticalScrollBar()->isVisible());
}

void SmallWidgetsTest::cameraShowIsAnEmptyFrame() {
    ZvCameraShow show;
    QVERIFY(show.layout());
    QCOMPARE(show.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(show.layout()->count(), 0);
    // These calls have no check of their own; they only have to return, even with a null pointer
    // or a null image. A 2 x 2 frame in YUV 4:2:0 takes 4 + 1 + 1 = 6 bytes, the size passed to
    // setFrameData().
    show.setYUV420pParameters(2, 2, nullptr);
    show.setFrameData(QByteArray(6, '\0'));
    show.setImage(QImage());
    show.setQImageParameters(QImage::Format_RGB32, 2, 2, 8);
}

// --- ShownMovie ---------------------------------------------------------------------------------

void SmallWidgetsTest::movieRunsOnlyWhileItsLabelIsShown() {
    // The movie is loaded from a compiled-in resource, which has to be registered before its path
    // can be opened.
    zvInitWidgetResources();
    QWidget window;
    auto* pages = new QStackedWidget(&window);
    auto* label = new QLabel;
    auto* other = new QLabel;
    pages->addWidget(label);
    pages->addWidget(other);
    auto* movie = new QMovie(":/gif/loading_course", QByteArray(), label);
    QVERIFY(movie->isValid());
    ShownMovie::play(label, movie);
    QCOMPARE(label->movie(), movie);
    // Not yet on screen.
    QCOMPARE(movie->state(), QMovie::Paused);
    window.show();
    // Qt delivers show and hide events inside the call, so the state can be compared without
    // waiting.
    QCOMPARE(movie->state(), QMovie::Running);
    // Its page behind another, then its window hidden (the home page behind the classroom).
    pages->setCurrentWidget(other);
    QCOMPARE(movie->state(), QMovie::Paused);
    pages->setCurrentWidget(label);
    QCOMPARE(movie->state(), QMovie::Running);
    window.hide();
    QCOMPARE(movie->state(), QMovie::Paused);
    window.show();
    QCOMPARE(movie->state(), QMovie::Running);
    // Created only now, so it takes a new frame to satisfy it; a movie that merely reports Running
    // would not.
    QSignalSpy frames(movie, &QMovie::frameChanged);
    QTRY_VERIFY(!frames.isEmpty());
    // A movie stopped on purpose stays stopped; a new one in the same label follows it too.
    movie->stop();
    window.hide();
    window.show();
    QCOMPARE(movie->state(), QMovie::NotRunning);
    auto* next = new QMovie(":/gif/loading_course", QByteArray(), label);
    ShownMovie::play(label, next);
    // The label is already visible, so no show event will follow and play() has to start the movie
    // by itself.
    QCOMPARE(next->state(), QMovie::Running);
    // The first movie's helper must not remain beside the second one, or two of them would act on
    // the same label.
    QCOMPARE(label->findChildren<ShownMovie*>().size(), 1);
    window.hide();
    QCOMPARE(next->state(), QMovie::Paused);
}

void SmallWidgetsTest::noBrowserGivesANotice() {
    QList<QUrl> tried;
    // Records each address and refuses it, standing in for a machine without a usable browser.
    DesktopBrowser::install([&tried](const QUrl& url) {
        tried << url;
        return false;
    });
    const QUrl link("http://127.0.0.1:1/auth.php?auth=abc");
    QVERIFY(!BrowserOpener::open(link));
    QCOMPARE(tried.size(), 1);
    HandOffMessage* message = HandOffMessage::current();
    QVERIFY(message && message->isVisible());
    QCOMPARE(message->text(), DesktopBrowser::noBrowserText());
    QCOMPARE(message->target(), link.toString());

    // A browser that takes the address: no message.
    message->close();
    // The message may still be registered right after close(), so the event loop runs until it is
    // gone; otherwise the final check could find the old message.
    QVERIFY(QTest::qWaitFor([] { return HandOffMessage::current() == nullptr; }, 2000));
    DesktopBrowser::install([](const QUrl&) { return true; });
    QVERIFY(BrowserOpener::open(QUrl("http://127.0.0.1:1/")));
    QVERIFY(!HandOffMessage::current());
    BrowserOpener::setHandler(BrowserOpener::Handler());
}

void SmallWidgetsTest::desktopHandOffTellsWhenNotTaken_data() {
    QTest::addColumn<QString>("opener");  // "stand-in", "relative", "none" (no xdg-open on PATH)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("taken");
    const int folder = int(DesktopOpener::Kind::Folder);
    const int file = int(DesktopOpener::Kind::File);
    const int link = int(DesktopOpener::Kind::Link);
    QTest::newRow("folder taken") << "stand-in" << 0 << folder << true;
    QTest::newRow("file taken") << "stand-in" << 0 << file << true;
    QTest::newRow("link taken") << "stand-in" << 0 << link << true;
    // Any exit code other than 0 counts as not taken.
    QTest::newRow("folder, opener fails") << "stand-in" << 3 << folder << false;
    QTest::newRow("link, opener fails") << "stand-in" << 4 << link << false;
    // The exit code of 0 plays no part here: a bare program name without a path is not accepted as
    // an opener.
    QTest::newRow("folder, relative opener") << "relative" << 0 << folder << false;
    QTest::newRow("folder, no opener at all") << "none" << 0 << folder << false;
    QTest::newRow("file, no opener at all") << "none" << 0 << file << false;
    QTest::newRow("link, no opener at all") << "none" << 0 << link << false;
}

// The opener named in the settings gets the path or address as its one argument; when it fails, or
// when there is none (no setting, no xdg-open, no desktop services offscreen), the message names it.
void SmallWidgetsTest::desktopHandOffTellsWhenNotTaken() {
    QFETCH(QString, opener);
    QFETCH(int, exitCode);
    QFETCH(int, kind);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath("arguments");
    const QString standIn = dir.filePath("opener");
    QFile script(standIn);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Writes each argument on a line of its own and exits with the wanted code. A target split at
    // its space would give two lines and fail the comparison further down.
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(record).arg(exitCode).toUtf8());
    // Closed before it is run: this writes out the buffered text, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // The temporary folder becomes the whole search path, and it contains no xdg-open.
    if (opener == "none") qputenv("PATH", QFile::encodeName(dir.path()));
    MOption::instance()->setOption(opener == "stand-in"   ? standIn
                                   : opener == "relative" ? "opener"
                                                          : "",
                                   DesktopOpener::kKey, DesktopOpener::kGroup);
    const auto openerKind = DesktopOpener::Kind(kind);
    // The targets contain a space or an encoded space, so splitting or decoding on the way to the
    // opener would be noticed.
    const QString target = openerKind == DesktopOpener::Kind::Link     ? QString("https://127.0.0.1:1/page?a=b%20c")
                           : openerKind == DesktopOpener::Kind::Folder ? dir.filePath("a folder")
                                                                       : dir.filePath("a file.txt");
    // A message left over from an earlier row would otherwise be taken for the result of this one.
    if (HandOffMessage::current()) HandOffMessage::current()->close();
    QList<bool> outcomes;
    DesktopOpener::open(openerKind, target, [&outcomes](bool ok) { outcomes << ok; });
    QVERIFY(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, 10000));
    // Path and setting are restored ahead of the comparisons, because a failing one leaves the
    // function at once and would pass the altered values on to the next row.
    qputenv("PATH", path);
    MOption::instance()->setOption(QString(), DesktopOpener::kKey, DesktopOpener::kGroup);
    // Comparing the whole list also proves that the callback came exactly once.
    QCOMPARE(outcomes, QList<bool>{taken});
    if (opener == "stand-in") {
        QFile recorded(record);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(recorded.readAll()), target + "\n");
    }
    HandOffMessage* message = HandOffMessage::current();
    // The message and the outcome must agree: it is visible exactly when the target was not taken.
    QCOMPARE(message != nullptr && message->isVisible(), !taken);
    if (taken) return;
    QCOMPARE(message->text(), DesktopOpener::failureText(openerKind));
    QCOMPARE(message->target(), target);
    // The copy button puts the unchanged target on the clipboard, so the user can open it by hand.
    message->findChild<QPushButton*>("handOffCopy")->click();
    QCOMPARE(QApplication::clipboard()->text(), target);
    message->close();
}

ZV_QTEST_MAIN(SmallWidgetsTest)
#include "tst_smallwidgets.moc"
