// The advertisement dialog, offscreen, with the banner picture and the usage events of the local web
// services.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include "clienttestmain.h"
#include "common/banner.h"
#include "common/httpdownloader.h"
#include "common/zvimagewidget.h"
#include "demoschoolsession.h"
#include "ovaddialog.h"
#include "wapper/apiwrapper.h"

namespace {

// Generous bounds for a loaded machine.
constexpr int kReplyLimitMs = 30000;
constexpr int kCountdownLimitMs = 20000;
// Long enough that no countdown ends a test that waits for something else.
constexpr int kLongCountdown = 600;
// A countdown of 3 is over in about 60 ms at this tick, and one of kLongCountdown lasts about 12
// s.
constexpr int kShortTickMs = 20;

// Starts from the dialog's default timings and shortens the tick only, so anything else they hold
// stays as the client uses it.
OvAdDialog::Timings shortTicks() {
    OvAdDialog::Timings timings;
    timings.tickIntervalMs = kShortTickMs;
    return timings;
}

// Holds the dialog by value, so it ends with the test that made it and no longer listens to the
// shared downloader when the next test emits on it.
struct AdDialog {
    OvAdDialog dialog;

    // As the GUI controller shows it (at short ticks unless told otherwise).
    explicit AdDialog(const OvAdDialog::Timings& timings = shortTicks()) : dialog(timings, nullptr) {
        // The geometry checks in formAsBuilt count on this size: the button's left edge is
        // expected at 1280 - 66 - 20 = 1194.
        dialog.setFixedSize(1280, 720);
        dialog.show();
    }
    QPushButton* skip() const { return dialog.findChild<QPushButton*>("skipButton"); }
    // Takes the pixmap the widget holds, not a grab of the screen, so it can be compared with the
    // source picture pixel by pixel.
    QImage picture() const { return dialog.findChild<ZvImageWidget*>()->pixmap().toImage(); }
};

// Goes through QPixmap as AdDialog::picture() does. QImage comparison also looks at the pixel
// format, and the same route gives both sides the same one.
QImage defaultPicture() { return QPixmap(":/banner/image_ad").toImage(); }

// A real picture other than the advertisement's.
QByteArray otherPicture() {
    QFile file(":/image/star_selected.png");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The tests share one running server, one signed-on session and the address in m_url, which
// initTestCase fills in. The cached picture on disk carries over from test to test, so a test that
// needs it present or absent arranges that itself.
class TestAdDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void formAsBuilt();
    void countsDownTicksAndAccepts();
    void countdownAtOneSecondTicksRealtime();
    void skippableFalseCountsDownTheSame();
    void skipReportsOnceAndCloses_data();
    void skipReportsOnceAndCloses();
    void storedPictureReplacesTheDefault();
    void cachedPictureIsShownAtOnce();
    void otherAddressesChangeNothing();
    void unreadablePictureKeepsTheDefault();

private:
    void expectCountdownOfThreeTicksAccepts(const OvAdDialog::Timings& timings);
    // The journal count only grows during the run, so a test takes it beforehand and checks the
    // difference.
    int events() const { return m_server.journalCount("events"); }

    LocalWebServer m_server;
    QString m_url;
};

void TestAdDialog::initTestCase() {
    // Has to come before anything asks for a standard path, so that files go to Qt's test
    // locations and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    const QString error = startAndSignOn(m_server, "student1", "orvaneLearn1");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ApiWrapper* wrapper = ApiWrapper::instance();

    // The address the banner call stores, as after a log-in.
    Banner::setBannerForAdDialog(QString());
    // The stored address was emptied just before, so the wait below can only end with the reply to
    // this call and not with a value left from the sign-on.
    wrapper->callBanner(Banner::AdDialogPosition);
    QTRY_VERIFY_WITH_TIMEOUT(!Banner::bannerForAdDialog().isEmpty(), kReplyLimitMs);
    m_url = Banner::bannerForAdDialog();
    QVERIFY2(m_url.startsWith("http://127.0.0.1:"), qPrintable(m_url));
    // A picture cached by an earlier run would hide whether the dialog fetches it.
    QFile::remove(HttpDownloader::cacheFilePath(m_url));
}

void TestAdDialog::cleanupTestCase() { m_server.stop(); }

void TestAdDialog::cleanup() {}

void TestAdDialog::formAsBuilt() {
    AdDialog d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QCOMPARE(d.dialog.windowTitle(), QString("Orvane Client"));
    QVERIFY(d.dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(d.skip()->text(), QString("3 Skip"));
    QCOMPARE(d.skip()->size(), QSize(66, 30));
    // 20 px from the top and right edges, above the picture.
    QCOMPARE(d.skip()->geometry(), QRect(1280 - 66 - 20, 20, 66, 30));
    // childAt() gives the topmost child at a point. The picture covers the whole dialog, so this
    // fails if the picture is stacked above the button.
    QCOMPARE(d.dialog.childAt(d.skip()->geometry().center()), d.skip());
    QCOMPARE(d.picture(), defaultPicture());
    // The picture fills the dialog.
    QCOMPARE(d.dialog.findChild<ZvImageWidget*>()->size(), QSize(1280, 720));
}

// Runs a countdown from 3 to its end. The text is a plain "Skip" at first, each tick then shows
// one less, and the tick that reaches 0 accepts the dialog. A failed check returns from this
// helper only; both callers do nothing after it, and a new caller with further steps would have to
// test for failure itself.
void TestAdDialog::expectCountdownOfThreeTicksAccepts(const OvAdDialog::Timings& timings) {
    AdDialog d(timings);
    const int eventsBefore = events();
    QStringList texts;
    auto* timer = d.dialog.findChild<QTimer*>();
    QCOMPARE(timer->interval(), timings.tickIntervalMs);
    // Connected after the dialog's own slot, so it sees each tick's text.
    connect(timer, &QTimer::timeout, this, [&] { texts << d.skip()->text(); });
    QSignalSpy accepted(&d.dialog, &QDialog::accepted);
    // Started before setAdInfo(), so the measured time cannot be shorter than the countdown. The
    // lower bound checked is 55 ms for 20 ms ticks (3 * 20 * 93 / 100 in whole numbers) and 2790
    // ms for one-second ticks.
    QElapsedTimer clock;
    clock.start();
    d.dialog.setAdInfo(m_url, true, 3);
    QCOMPARE(d.skip()->text(), QString("Skip"));
    QVERIFY(accepted.wait(kCountdownLimitMs));
    // Three ticks (coarse timers may fire a little early).
    QVERIFY2(clock.elapsed() >= 3 * timings.tickIntervalMs * 93 / 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(texts, QStringList({"2 Skip", "1 Skip", "0 Skip"}));
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    // A timer left running would go on ticking below 0 in the closed dialog.
    QVERIFY(!timer->isActive());
    // Unlike a click on the button, a countdown that runs out adds no usage event.
    QCOMPARE(events(), eventsBefore);
}

void TestAdDialog::countsDownTicksAndAccepts() { expectCountdownOfThreeTicksAccepts(shortTicks()); }

void TestAdDialog::countdownAtOneSecondTicksRealtime() {
    // Pins the default interval, so the run below really uses one-second ticks; it takes about
    // three seconds.
    QCOMPARE(OvAdDialog::Timings().tickIntervalMs, 1000);
    expectCountdownOfThreeTicksAccepts(OvAdDialog::Timings());
}

void TestAdDialog::skippableFalseCountsDownTheSame() {
    AdDialog d;
    QStringList texts;
    connect(d.dialog.findChild<QTimer*>(), &QTimer::timeout, this, [&] { texts << d.skip()->text(); });
    QSignalSpy accepted(&d.dialog, &QDialog::accepted);
    d.dialog.setAdInfo(m_url, false, 3);
    QCOMPARE(d.skip()->text(), QString("Skip"));
    QVERIFY(accepted.wait(kCountdownLimitMs));
    QCOMPARE(texts, QStringList({"2 Skip", "1 Skip", "0 Skip"}));
    // The false flag changes neither the texts nor the button, which can still be clicked.
    QVERIFY(d.skip()->isEnabled());
}

// Every row expects the same outcome. The last one clicks before setAdInfo() was called, when no
// countdown is running.
void TestAdDialog::skipReportsOnceAndCloses_data() {
    QTest::addColumn<bool>("skippable");
    QTest::addColumn<bool>("started");
    QTest::newRow("skippable") << true << true;
    QTest::newRow("not skippable") << false << true;
    QTest::newRow("before the countdown started") << true << false;
}

void TestAdDialog::skipReportsOnceAndCloses() {
    QFETCH(bool, skippable);
    QFETCH(bool, started);
    AdDialog d;
    // With the long countdown the dialog can only have been closed by the click.
    if (started) d.dialog.setAdInfo(m_url, skippable, kLongCountdown);
    const int before = events();
    QSignalSpy accepted(&d.dialog, &QDialog::accepted);
    const qint64 pressedAt = QDateTime::currentMSecsSinceEpoch();
    // A second click reaching the button as it closes still sends one event.
    QTest::mouseClick(d.skip(), Qt::LeftButton);
    QTest::mouseClick(d.skip(), Qt::LeftButton);
    // Checked with no event loop run in between: the click itself closes the dialog. The event
    // travels to the server, so its count below is waited for.
    QCOMPARE(accepted.size(), 1);
    QVERIFY(!d.dialog.isVisible());
    QVERIFY(!d.dialog.findChild<QTimer*>()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(events(), before + 1, kReplyLimitMs);
    // The events parameter is itself JSON text, and the fields checked are in its "et" object.
    const QJsonObject record =
        QJsonDocument::fromJson(m_server.lastParams("events").value("events").toString().toUtf8()).object();
    const QJsonObject et = record.value("et").toObject();
    QCOMPARE(et.value("event").toString(), QString("login"));
    QCOMPARE(et.value("action").toString(), QString("2"));
    // The time is sent as a string. A missing or malformed one converts to 0 and fails the lower
    // bound below.
    const qint64 etts = et.value("etts").toString().toLongLong();
    QVERIFY2(etts >= pressedAt && etts <= QDateTime::currentMSecsSinceEpoch(), qPrintable(et.value("etts").toString()));
    // Nothing more: the countdown is over, a late tick or click sends nothing.
    d.dialog.onSkip();
    QTest::qWait(5 * kShortTickMs);
    QCOMPARE(events(), before + 1);
    QCOMPARE(accepted.size(), 1);
}

void TestAdDialog::storedPictureReplacesTheDefault() {
    QFile::remove(HttpDownloader::cacheFilePath(m_url));
    AdDialog d;
    d.dialog.setAdInfo(m_url, true, kLongCountdown);
    // Not cached: the default stays until the picture has arrived.
    QCOMPARE(d.picture(), defaultPicture());
    QTRY_VERIFY_WITH_TIMEOUT(d.picture() != defaultPicture(), kReplyLimitMs);
    // Reading the expected picture from the cache also proves that the dialog's download was
    // stored there.
    const QImage served = QImage::fromData(HttpDownloader::getCache(m_url));
    QVERIFY(!served.isNull());
    // A trip through QPixmap may change the pixel format, so both sides are brought to one format
    // first.
    QCOMPARE(d.picture().convertToFormat(QImage::Format_ARGB32), served.convertToFormat(QImage::Format_ARGB32));
    d.dialog.reject();
}

void TestAdDialog::cachedPictureIsShownAtOnce() {
    // Cached by the dialog before, or now through the shared downloader.
    if (HttpDownloader::getCache(m_url).isEmpty()) {
        QSignalSpy finished(HttpDownloader::instance(), &HttpDownloader::finished);
        // The picture is read back from the cache below, so this download has to store it.
        HttpDownloader::instance()->startTask(m_url, true);
        QVERIFY(finished.wait(kReplyLimitMs));
    }
    const QImage served = QImage::fromData(HttpDownloader::getCache(m_url));
    QVERIFY(!served.isNull());
    AdDialog d;
    d.dialog.setAdInfo(m_url, true, 3);
    // Before the first tick (at the real interval), with no event loop run in between.
    QCOMPARE(d.skip()->text(), QString("Skip"));
    QCOMPARE(d.picture().convertToFormat(QImage::Format_ARGB32), served.convertToFormat(QImage::Format_ARGB32));
    d.dialog.reject();
}

// Every listener hears of every download the shared downloader finishes, so the dialog must take
// only the picture whose address is its own.
void TestAdDialog::otherAddressesChangeNothing() {
    AdDialog d;
    d.dialog.setAdInfo(m_server.apiUrl() + "/files/no-such-advert.png", true, kLongCountdown);
    const QImage before = d.picture();
    // A real download of another address through the shared downloader.
    QSignalSpy finished(HttpDownloader::instance(), &HttpDownloader::finished);
    HttpDownloader::instance()->startTask(m_url, false);
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(d.picture(), before);
    // And a picture for yet another address.
    emit HttpDownloader::instance()->finished(otherPicture(), "http://127.0.0.1:1/elsewhere.png");
    QCOMPARE(d.picture(), before);
    QCOMPARE(before, defaultPicture());
    d.dialog.reject();
}

void TestAdDialog::unreadablePictureKeepsTheDefault() {
    const QString url = m_server.apiUrl() + "/files/broken-advert.png";
    AdDialog d;
    d.dialog.setAdInfo(url, true, kLongCountdown);
    // Emitting the downloader's signal by hand delivers the data at once, without a server. Text
    // that does not decode as a picture must not blank the dialog.
    emit HttpDownloader::instance()->finished("<html>not a picture</html>", url);
    QCOMPARE(d.picture(), defaultPicture());
    // A readable picture for the same address is still accepted after the failed one.
    emit HttpDownloader::instance()->finished(otherPicture(), url);
    QCOMPARE(d.picture().size(), QImage::fromData(otherPicture()).size());
    d.dialog.reject();
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestAdDialog>(argc, argv); }
#include "tst_addialog.moc"
