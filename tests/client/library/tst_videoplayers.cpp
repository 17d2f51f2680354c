// The library's players offscreen: the view with its bar (PlayWidget), the cloud-video preview
// (PlayVideoDemo) and the class replay window (VideoPlayWidget). The clips are small FLV and MP4 files
// made here with GStreamer's encoders and uploaded to the local web services' store as the demo
// teacher; the players fetch them from there.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "../video/testclips.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "mappedfiles.h"
#include "modalwait.h"
#include "ovgui.h"
#include "roomlist/ovvideoitem.h"
#include "roomlist/playvideodemo.h"
#include "roomlist/replayitem.h"
#include "roomlist/videoplaywidget.h"
#include "wapper/apiwrapper.h"
#include "widgets/playwidget.h"
#include "widgets/videobar.h"
#include "widgets/videowidget.h"

namespace {

// Upper bound for uploads, loading and playback. Waits stop as soon as their condition is met.
const int kWaitMs = 30000;
// Replaces the bar's default delay of about three seconds. Tests that expect no change wait three
// times this long, 300 ms, so a timer wrongly left running would have fired by then.
const int kBarMs = 100;

PlayWidget::Timings shortBar() { return PlayWidget::Timings{kBarMs}; }

// Enter and Leave are sent by hand, as no pointer moves offscreen; the widget has handled the
// event when this returns.
void sendHover(QWidget* to, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(to, &event);
}

// Qt 5's QTest::mouseMove carries no button: mouse events go to the slider directly.
void sendMouse(QWidget* to, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    // Half the height puts the event on the slider's middle line. The buttons argument is the
    // state after the event: the left button for a press, none for its release.
    const QPoint local(x, to->height() / 2);
    QMouseEvent event(type, local, to->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Wraps addresses in the shape the replay window reads, one object with playback_url per segment,
// in the given order. An empty list of addresses gives an empty array.
QJsonArray playbackList(const QStringList& urls) {
    QJsonArray list;
    for (const QString& url : urls) list.append(QJsonObject{{"playback_url", url}});
    return list;
}

// The window must keep exactly one segment button checked while a list plays; the tests compare
// this count with 1.
int checkedCount(VideoPlayWidget& window) {
    int checked = 0;
    for (rePlayItem* item : window.items()) checked += item->checked() ? 1 : 0;
    return checked;
}

}  // namespace

// The clips are made and uploaded once in initTestCase() and shared by all tests, which just play
// them. Most waits are on signals or player states, since loading, seeking and the end of a clip
// arrive through the event loop.
class TestVideoPlayers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // PlayWidget.
    void barFollowsTheRestingPointer();
    void barFollowsTheRestingPointerRealtime();
    void clickTogglesPauseAndTheButtonFollows();
    void releasedSliderSeeksThere();
    void bufferedAndEndReachPlayStatus();
    // PlayVideoDemo.
    void previewLoopsUntilClosed_data();
    void previewLoopsUntilClosed();
    // The replay window.
    void segmentsPlayInOrderAndLoop();
    void singleSegmentReplaysStillChecked();
    void clickedSegmentPlaysThenTheNext();
    void titleNamesTheLesson_data();
    void titleNamesTheLesson();
    void labelsAreTheLastPathPart_data();
    void labelsAreTheLastPathPart();
    void newListReplacesTheSegments_data();
    void newListReplacesTheSegments();
    void closeDeletesTheWindowAfterItsHandler();
    void unplayableSegmentKeepsTheLoadingPage();

private:
    QString upload(const QString& name, TestClips::Format format, int frames);

    LocalWebServer m_server;
    QTemporaryDir m_folder;
    QStringList m_segments;  // three 1 s FLV clips
    QString m_clip;          // a 4 s MP4 clip
};

// Makes a clip and stores it on the server. Returns the address the upload reported, or an empty
// string if the clip could not be made, the wait ran out or the transfer failed, so callers need
// to check for empty alone.
QString TestVideoPlayers::upload(const QString& name, TestClips::Format format, int frames) {
    const QString path = m_folder.filePath(name);
    const QString made = TestClips::make(format, path, frames);
    // make() returns a text describing what went wrong, and an empty one on success.
    if (!made.isEmpty()) {
        qWarning() << "clip not made:" << made;
        return QString();
    }
    // Created before the upload starts, so the finish cannot be missed.
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    ApiWrapper::instance()->uploadVideo(path, QString(), false);
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, kWaitMs)) return QString();
    return finished.first().at(1).toString();
}

void TestVideoPlayers::initTestCase() {
    QVERIFY(m_folder.isValid());
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    // The store serves the clips from the upload port, so this host and port are entered as
    // content host before a player opens any clip.
    MOption::instance()->setOption(QString("127.0.0.1:%1").arg(m_server.uploadPort()), ServerConfig::kContentHosts,
                                   ServerConfig::kGroup);
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::loginResult);
    ApiWrapper::instance()->clientLogin("teacher1", "orvaneTeach1");
    QVERIFY(result.wait(kWaitMs));
    QVERIFY2(result.first().first().toBool(), qPrintable(result.first().value(1).toString()));
    for (int i = 1; i <= 3; ++i) {
        // Ten frames make a clip of one second, short enough to watch whole lists play through and
        // start again.
        const QString url = upload(QString("segment%1.flv").arg(i), TestClips::Flv, 10);
        QVERIFY(!url.isEmpty());
        m_segments << url;
    }
    m_clip = upload("clip.mp4", TestClips::Mp4, TestClips::kFrames);
    QVERIFY(!m_clip.isEmpty());
}

void TestVideoPlayers::cleanupTestCase() { m_server.stop(); }

// ---- PlayWidget ----

void TestVideoPlayers::barFollowsTheRestingPointer() {
    PlayWidget view(shortBar(), nullptr);
    view.resize(640, 360);
    view.show();
    VideoBar* bar = view.bar();
    // With the view 640 wide, a bar of 600 leaves 20 on either side; its top lies 41 above the
    // lower edge, at y 319.
    QCOMPARE(bar->width(), 600);
    QCOMPARE(bar->pos(), QPoint(20, 360 - 41));
    // A visit shorter than the delay changes nothing.
    sendHover(&view, QEvent::Enter);
    // Leaving must cancel the pending show. If it did not, the bar would appear after 100 ms, well
    // inside the 300 ms wait.
    sendHover(&view, QEvent::Leave);
    QTest::qWait(kBarMs * 3);
    QVERIFY(bar->isHidden());
    sendHover(&view, QEvent::Enter);
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), kWaitMs);
    // A short absence changes nothing either.
    sendHover(&view, QEvent::Leave);
    sendHover(&view, QEvent::Enter);
    QTest::qWait(kBarMs * 3);
    QVERIFY(bar->isVisible());
    sendHover(&view, QEvent::Leave);
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), kWaitMs);
}

// Runs with the default delay, unlike the other bar test. 2850 ms is three seconds less the 5 % a
// coarse timer may be early; the delay is measured both for showing and for hiding.
void TestVideoPlayers::barFollowsTheRestingPointerRealtime() {
    PlayWidget view;
    view.resize(640, 360);
    view.show();
    QElapsedTimer clock;
    clock.start();
    sendHover(&view, QEvent::Enter);
    QTRY_VERIFY_WITH_TIMEOUT(view.bar()->isVisible(), kWaitMs);
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));
    clock.restart();
    sendHover(&view, QEvent::Leave);
    QTRY_VERIFY_WITH_TIMEOUT(view.bar()->isHidden(), kWaitMs);
    QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));
}

void TestVideoPlayers::clickTogglesPauseAndTheButtonFollows() {
    PlayWidget view(shortBar(), nullptr);
    view.resize(640, 360);
    view.show();
    MediaPlayer* player = view.player();
    view.setPlay(m_clip);
    // Pausing is tried once the clip is buffered, so the clicks act on a running video and not on
    // one still loading.
    QTRY_VERIFY_WITH_TIMEOUT(player->mediaStatus() == MediaPlayer::BufferedMedia, kWaitMs);
    auto* button = view.bar()->playButton();
    QTRY_VERIFY_WITH_TIMEOUT(button->isChecked(), kWaitMs);
    // A click on the picture reaches the view.
    QTest::mouseClick(view.output(), Qt::LeftButton);
    QVERIFY(player->isPaused());
    // The player's state changes within the click and is checked at once; the button follows from
    // the player's own report, which may come later, so it is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!button->isChecked(), kWaitMs);
    QTest::mouseClick(&view, Qt::LeftButton);
    QVERIFY(!player->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(button->isChecked(), kWaitMs);
    // The third way to pause, after clicks on the picture and on the view: the bar's button acts
    // on the player as well as showing its state.
    button->click();
    QVERIFY(player->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(!button->isChecked(), kWaitMs);
    // An empty address keeps the video.
    view.setPlay(QString());
    QCOMPARE(player->url(), m_clip);
}

void TestVideoPlayers::releasedSliderSeeksThere() {
    PlayWidget view(shortBar(), nullptr);
    view.resize(640, 360);
    view.show();
    MediaPlayer* player = view.player();
    view.setPlay(m_clip);
    // The slider counts whole seconds once the first position has come in.
    QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0 && view.bar()->slider()->maximum() == int(player->durationF()),
                             kWaitMs);
    // Paused so the position stays where the seek puts it; a running clip would soon move more
    // than one frame away.
    player->pause(true);
    sendHover(&view, QEvent::Enter);
    QTRY_VERIFY_WITH_TIMEOUT(view.bar()->isVisible(), kWaitMs);
    QSlider* slider = view.bar()->slider();
    QSignalSpy moved(view.bar(), &VideoBar::sliderMoved);
    // Three quarters along the slider, far from the start, so a click that does not seek cannot
    // pass by chance.
    const int x = slider->width() * 3 / 4;
    sendMouse(slider, QEvent::MouseButtonPress, x, Qt::LeftButton);
    sendMouse(slider, QEvent::MouseButtonRelease, x, Qt::NoButton);
    // Press and release together must report one move, or the player would seek twice for one
    // click.
    QCOMPARE(moved.count(), 1);
    const int ms = moved.first().first().toInt();
    QVERIFY(ms > 0);
    // The signal carries milliseconds while the slider counts whole seconds: a value of 3 is
    // reported as 3000.
    QCOMPARE(ms, slider->value() * 1000);
    // The seek completes later and lands on a frame, so the position may differ by up to one
    // frame's length.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->position() - ms) <= TestClips::kFrameMs, kWaitMs);
    // Range requests like this seek's crashed GStreamer's HTTP source over libsoup 3 now and then.
    QVERIFY(isMapped("libsoup-2.4.so"));
    QVERIFY(!isMapped("libsoup-3.0.so"));
}

void TestVideoPlayers::bufferedAndEndReachPlayStatus() {
    PlayWidget view(shortBar(), nullptr);
    view.resize(320, 180);
    view.show();
    // Spies on the view and not on the player, to show that the view passes the player's states
    // on.
    QSignalSpy statuses(&view, &PlayWidget::PlayStatus);
    view.setPlay(m_segments.first());
    // Searches all reports so far, because buffering and the end may both have come in between two
    // looks.
    auto seen = [&](MediaPlayer::MediaStatus status) {
        for (const QList<QVariant>& report : statuses)
            if (report.first().value<MediaPlayer::MediaStatus>() == status) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen(MediaPlayer::BufferedMedia) && seen(MediaPlayer::EndOfMedia), kWaitMs);
}

// ---- PlayVideoDemo ----

void TestVideoPlayers::previewLoopsUntilClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("row's play button") << "row";
}

void TestVideoPlayers::previewLoopsUntilClosed() {
    QFETCH(QString, how);
    QWidget owner;
    QPointer<PlayVideoDemo> preview;
    // QPointers, since closing deletes both objects: the player at once, the preview later.
    QPointer<MediaPlayer> player;
    // Shared by all rows: called directly for a preview shown by the test, or from inside the
    // modal dialog's event loop for the row's button. A failing check returns from this lambda
    // alone, and the test function then carries on.
    auto loopThenClose = [&](PlayVideoDemo* shown) {
        preview = shown;
        player = shown->player();
        QCOMPARE(shown->findChild<QLabel*>("labelTitle")->text(), QString::fromUtf8("预览视频"));
        // Where the form places them on the strip.
        QCOMPARE(shown->findChild<QLabel*>("labelTitle")->geometry(), QRect(270, 10, 61, 21));
        QCOMPARE(shown->findChild<QPushButton*>("pushButtonClose")->geometry(), QRect(570, 10, 21, 21));
        // The one-second clip starts again: its position goes back.
        qint64 last = -1;
        bool looped = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!player) return false;
                const qint64 now = player->position();
                // A jump back of more than 300 ms counts as a new round. With 900 as the highest
                // position so far, a reading of 100 gives 400 < 900 and is a loop; a small step
                // back, from 900 to 850, is not.
                looped |= now + 300 < last;
                last = qMax(last, now);
                return looped;
            },
            kWaitMs));
        QCOMPARE(player->state(), MediaPlayer::PlayingState);
        if (how == "escape") {
            QTest::keyClick(shown, Qt::Key_Escape);
        } else {
            shown->findChild<QPushButton*>("pushButtonClose")->click();
        }
        // The player must be gone as soon as the close is handled, so nothing plays on while the
        // hidden dialog waits for its deletion.
        QVERIFY(!player);
        QVERIFY(!shown->isVisible());
    };
    if (how == "row") {
        OvVideoItem row;
        row.setData({{"video_name", "Segment"}, {"video_url", m_segments.first()}});
        // Prepared before the click, because the dialog runs inside click(), which returns after
        // the callback has closed it.
        whenModalShown([&](QWidget* dialog) { loopThenClose(qobject_cast<PlayVideoDemo*>(dialog)); }, kWaitMs);
        row.findChild<QPushButton*>("ButtonPlay")->click();
        // Set by the callback, so it proves the dialog appeared; still being non-null shows that
        // the deletion waits until the handler is done.
        QVERIFY(preview);
        QCOMPARE(preview->parent(), &row);
        QTRY_VERIFY_WITH_TIMEOUT(!preview, kWaitMs);
        QVERIFY(!row.preview());
        return;
    }
    // Created with new because a closed preview deletes itself; one on the stack would be
    // destroyed twice.
    auto* shown = new PlayVideoDemo(m_segments.first(), &owner);
    shown->show();
    loopThenClose(shown);
    // Each preview is deleted once closed.
    QTRY_VERIFY_WITH_TIMEOUT(!preview, kWaitMs);
}

// ---- The replay window ----

void TestVideoPlayers::segmentsPlayInOrderAndLoop() {
    VideoPlayWidget window;
    window.show();
    // Addresses in the order they were seen. The timer looks every 5 ms and runs its checks when
    // the address differs from the last one noted, thus once per segment started.
    QStringList played;
    // The checks run in the timer's lambda, where a failed QVERIFY would not end the test. The
    // last mismatch is kept here and reported at the end.
    QString problem;
    // Declared after the window and the strings its lambda uses, so it is destroyed first and
    // cannot fire on objects already gone.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        const QString url = window.playWidget()->player()->url();
        if (played.isEmpty() || played.last() != url) {
            played << url;
            if (checkedCount(window) != 1 || !window.items().at(window.playingIndex())->checked())
                problem = "not one checked button at " + url;
            const QString title = window.findChild<QLabel*>("labelTitle")->text();
            if (title != rePlayItem::fileNameOf(url)) problem = "title " + title;
            // The bar's button and position follow the playing segment.
            if (window.playWidget()->player()->state() != MediaPlayer::PlayingState) problem = "not playing " + url;
        }
    });
    watch.start(5);
    // The first argument is the error text; empty means the list is valid. The timer first fires
    // once events are processed, so it never sees the player before it has an address.
    window.onOssVideoList(QString(), playbackList(m_segments));
    QCOMPARE(window.items().size(), 3);
    // Three segments and a fourth start: the fourth entry proves that playback wraps round to the
    // first.
    QVERIFY(QTest::qWaitFor([&] { return played.size() >= 4; }, kWaitMs * 2));
    QCOMPARE(played.mid(0, 4), (QStringList{m_segments[0], m_segments[1], m_segments[2], m_segments[0]}));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(window.playbackUrls(), m_segments);
}

void TestVideoPlayers::singleSegmentReplaysStillChecked() {
    VideoPlayWidget window;
    window.show();
    QSignalSpy statuses(window.playWidget(), &PlayWidget::PlayStatus);
    window.onOssVideoList(QString(), playbackList({m_segments[1]}));
    // Counts how often the clip has ended. Two ends mean it was started again in between, which
    // the address cannot show, since it stays the same.
    auto ends = [&] {
        int n = 0;
        for (const QList<QVariant>& report : statuses)
            n += report.first().value<MediaPlayer::MediaStatus>() == MediaPlayer::EndOfMedia ? 1 : 0;
        return n;
    };
    QVERIFY(QTest::qWaitFor([&] { return ends() >= 2; }, kWaitMs * 2));
    QCOMPARE(window.playingIndex(), 0);
    QVERIFY(window.items().first()->checked());
    QCOMPARE(window.playWidget()->player()->url(), m_segments[1]);
}

void TestVideoPlayers::clickedSegmentPlaysThenTheNext() {
    VideoPlayWidget window;
    window.show();
    window.onOssVideoList(QString(), playbackList(m_segments));
    rePlayItem* second = window.items().at(1);
    // Jumps from the first segment to the second. Index, checked button and address must change
    // within the click, before any waiting.
    second->button()->click();
    QCOMPARE(window.playingIndex(), 1);
    QCOMPARE(checkedCount(window), 1);
    QVERIFY(second->checked());
    QCOMPARE(window.playWidget()->player()->url(), m_segments[1]);
    // The third segment has to start without a click, when the second one ends: a click sets where
    // the order continues and does not stop it.
    QTRY_COMPARE_WITH_TIMEOUT(window.playWidget()->player()->url(), m_segments[2], kWaitMs);
    QCOMPARE(window.playingIndex(), 2);
    QCOMPARE(checkedCount(window), 1);
    // A click on the playing segment keeps it checked.
    window.items().at(2)->button()->click();
    QVERIFY(window.items().at(2)->checked());
    QCOMPARE(checkedCount(window), 1);
}

void TestVideoPlayers::titleNamesTheLesson_data() {
    QTest::addColumn<QString>("lesson");
    QTest::addColumn<int>("segments");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("windowTitle");
    // With several segments the title counts them, "(1/3)" and so on; a single one gets the bare
    // lesson name, as the next row shows. The window's title never carries the count.
    QTest::newRow("three segments") << "Fractions" << 3 << "Fractions (1/3)"
                                    << "Fractions (2/3)" << QString::fromUtf8("视频回放 - Fractions");
    QTest::newRow("one segment") << QString::fromUtf8("分数 复习") << 1 << QString::fromUtf8("分数 复习") << ""
                                 << QString::fromUtf8("视频回放 - 分数 复习");
    // "file" is a marker for the file name of the segment, which is known only after the upload;
    // the test replaces it when comparing.
    QTest::newRow("no name: the file name") << "" << 2 << "file"
                                            << "file" << QString::fromUtf8("视频回放");
}

// The replay window says which lesson plays, not the hash its segments are stored under.
void TestVideoPlayers::titleNamesTheLesson() {
    QFETCH(QString, lesson);
    QFETCH(int, segments);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, windowTitle);
    VideoPlayWidget window;
    // Given before the list, because the list starts the first segment and with it sets the title.
    window.setLessonName(lesson);
    window.onOssVideoList(QString(), playbackList(m_segments.mid(0, segments)));
    auto* title = window.findChild<QLabel*>("labelTitle");
    QCOMPARE(window.windowTitle(), windowTitle);
    QCOMPARE(title->text(), first == "file" ? rePlayItem::fileNameOf(m_segments[0]) : first);
    // With one segment there is no second button to click, and the row's second title stays
    // unused.
    if (segments < 2) return;
    window.items().at(1)->findChild<QPushButton*>("pushButton")->click();
    QCOMPARE(title->text(), second == "file" ? rePlayItem::fileNameOf(m_segments[1]) : second);
}

void TestVideoPlayers::labelsAreTheLastPathPart_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << "http://h/rec/lesson1.flv"
                           << "lesson1.flv";
    // A query is kept, since the label is whatever follows the last slash.
    QTest::newRow("query") << "http://h/rec/lesson1.flv?sig=a&t=1"
                           << "lesson1.flv?sig=a&t=1";
    // The last slash counts even inside the query: of "a.flv?p=x/y.flv" just "y.flv" is left.
    QTest::newRow("slash in query") << "http://h/rec/a.flv?p=x/y.flv"
                                    << "y.flv";
    QTest::newRow("no slash") << "segment.flv"
                              << "segment.flv";
    QTest::newRow("empty") << ""
                           << "";
}

void TestVideoPlayers::labelsAreTheLastPathPart() {
    QFETCH(QString, url);
    QFETCH(QString, label);
    rePlayItem item;
    item.setUrl(url);
    QCOMPARE(item.button()->text(), label);
    QSignalSpy play(&item, &rePlayItem::Play);
    item.button()->click();
    QCOMPARE(play.count(), 1);
    // The signal carries the full address, not the shortened label, because the address is what
    // gets played.
    QCOMPARE(play.first().first().toString(), url);
}

void TestVideoPlayers::newListReplacesTheSegments_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("entries");
    QTest::newRow("second list") << "" << 1;
    // Two entries come along with the error, to show that the error wins and none of them is
    // taken.
    QTest::newRow("error") << "error" << 2;
    QTest::newRow("empty list") << "" << 0;
}

void TestVideoPlayers::newListReplacesTheSegments() {
    QFETCH(QString, error);
    QFETCH(int, entries);
    VideoPlayWidget window;
    window.show();
    window.onOssVideoList(QString(), playbackList(m_segments));
    // Moves the playing index to 2 first, so that finding 0 afterwards shows a real reset.
    window.items().at(2)->button()->click();
    // Watches a button of the first list: it must be deleted with its list, not merely dropped
    // from items().
    QPointer<rePlayItem> old = window.items().first();
    QVERIFY(old);
    window.onOssVideoList(error, playbackList(m_segments.mid(0, entries)));
    QTRY_VERIFY_WITH_TIMEOUT(!old, kWaitMs);
    // Only a list without an error and with at least one entry gives new segments. In the other
    // cases the old ones are still removed, leaving no items and index 0.
    const bool replaced = error.isEmpty() && entries > 0;
    QCOMPARE(window.items().size(), replaced ? entries : 0);
    QCOMPARE(window.playingIndex(), 0);
    if (replaced) {
        QCOMPARE(window.playWidget()->player()->url(), m_segments.first());
        QCOMPARE(checkedCount(window), 1);
    }
}

void TestVideoPlayers::closeDeletesTheWindowAfterItsHandler() {
    OvGui::instance()->showVideoPlay();
    // Tells the two stages of closing apart: the owner forgets the window during the click, while
    // the object lives until events are processed, as the clicked button belongs to it.
    QPointer<VideoPlayWidget> window = OvGui::instance()->videoPlayWidget();
    QVERIFY(window && window->isVisible());
    OvGui::instance()->setinfo(QString(), playbackList(m_segments));
    QCOMPARE(window->items().size(), 3);
    QCOMPARE(window->windowTitle(), QString::fromUtf8("视频回放"));
    window->findChild<QPushButton*>("pushButtonClose")->click();
    // Forgotten at once, deleted once the click's handler has returned.
    QVERIFY(!OvGui::instance()->videoPlayWidget());
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    // Opening again must create a fresh window, without the three segments of the closed one.
    OvGui::instance()->showVideoPlay();
    QVERIFY(OvGui::instance()->videoPlayWidget());
    QVERIFY(OvGui::instance()->videoPlayWidget()->items().isEmpty());
    // Takes the second window away, so that none is left open for the next test.
    OvGui::instance()->clearVideoPlay();
}

// No time-out: the loading page with its animation stays until the user picks another segment.
void TestVideoPlayers::unplayableSegmentKeepsTheLoadingPage() {
    VideoPlayWidget window;
    window.show();
    // Page 0 holds the player and page 1 the loading animation; the window starts on page 0 until
    // a list is given.
    auto* pages = window.findChild<QStackedWidget*>("widgetPlay");
    auto* loading = window.findChild<QLabel*>("labelLoad");
    QCOMPARE(pages->currentIndex(), 0);
    // The animation is made and started with the window; it decodes frames only while its page shows.
    QCOMPARE(loading->movie()->state(), QMovie::Paused);
    // The address points at the running store but names no stored file, so the player fails on the
    // file and not on an unreachable server.
    const QString missing = QString("http://127.0.0.1:%1/files/missing.flv").arg(m_server.uploadPort());
    QSignalSpy statuses(window.playWidget(), &PlayWidget::PlayStatus);
    window.onOssVideoList(QString(), playbackList({missing, m_segments[0]}));
    QTRY_VERIFY_WITH_TIMEOUT(window.playWidget()->player()->mediaStatus() == MediaPlayer::InvalidMedia, kWaitMs);
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(loading->movie()->state(), QMovie::Running);
    // Half a second after the failure the window must still be waiting on the same segment,
    // neither back on the player page nor moved on to the playable one.
    QTest::qWait(500);
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(window.playingIndex(), 0);
    // Picking a playable segment is the way out: the player page returns once it loads, and the
    // animation stops decoding.
    window.items().at(1)->button()->click();
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 0, kWaitMs);
    QCOMPARE(loading->movie()->state(), QMovie::Paused);
}

ZV_QTEST_MAIN(TestVideoPlayers)
#include "tst_videoplayers.moc"
