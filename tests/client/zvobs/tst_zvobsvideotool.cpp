// The video tool over a video-file item, offscreen: progress shown, play and pause, seeking.
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

#include "clienttestmain.h"
#include "common/mtoolbutton.h"
#include "zvobs/zvobsvideotool.h"

namespace {

// The tool owns these widgets; a pointer stays null when its child is not found, and they are
// valid only as long as the tool lives.
struct ToolParts {
    QSlider* slider = nullptr;
    QLabel* current = nullptr;
    QLabel* total = nullptr;
    MToolButton* start = nullptr;
    MToolButton* stop = nullptr;
    QStackedWidget* buttons = nullptr;
};

// Finds the parts by object name, so renaming one in the tool leaves a null pointer here.
ToolParts partsOf(ZvObsVideoTool& tool) {
    ToolParts parts;
    parts.slider = tool.findChild<QSlider*>("obsVideoSlider");
    parts.current = tool.findChild<QLabel*>("obsVideoCurrentLabel");
    parts.total = tool.findChild<QLabel*>("obsVideoTotalLabel");
    parts.start = tool.findChild<MToolButton*>("obsVideoStart");
    parts.stop = tool.findChild<MToolButton*>("obsVideoStop");
    // Looked up by type alone, which relies on the tool having a single stacked widget.
    parts.buttons = tool.findChild<QStackedWidget*>();
    return parts;
}

}  // namespace

class TestZvObsVideoTool : public QObject {
    Q_OBJECT

private slots:
    void secondToTimeShowsHoursMinutesAndSeconds_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00:00";
        QTest::newRow("under a minute") << 59 << "00:00:59";
        // 3725 = 1 * 3600 + 2 * 60 + 5.
        QTest::newRow("an hour, two minutes, five seconds") << 3725 << "01:02:05";
        QTest::newRow("a day less a second") << 86399 << "23:59:59";
        // Negative seconds are shown as zero, without a minus sign.
        QTest::newRow("negative") << -5 << "00:00:00";
    }
    void secondToTimeShowsHoursMinutesAndSeconds() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(secondToTime(seconds), text);
    }

    void builtWithItsPicturesStyleAndPanel() {
        ZvObsVideoTool tool;
        const ToolParts parts = partsOf(tool);
        QVERIFY(parts.slider && parts.current && parts.total && parts.start && parts.stop && parts.buttons);
        QVERIFY(!tool.styleSheet().isEmpty());
        QVERIFY(!parts.start->statePixmap(MToolButton::Normal).isNull());
        QVERIFY(!parts.stop->statePixmap(MToolButton::Normal).isNull());
        QCOMPARE(parts.start->statePixmap(MToolButton::Normal).size(), QSize(20, 20));
        // A new tool shows the stop button, as if the video were already playing.
        QCOMPARE(parts.buttons->currentWidget(), parts.stop);
        // The initial texts have no hours, unlike those secondToTime() makes, so "00:00" also
        // shows that no progress has reached a tool yet.
        QCOMPARE(parts.current->text(), QStringLiteral("00:00"));
        QCOMPARE(parts.total->text(), QStringLiteral("/00:00"));
        QCOMPARE(parts.slider->height(), 8);
        // While this attribute is set, Qt delivers no mouse events to the tool or its children.
        QVERIFY(tool.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The last second shown is shared by every tool; each step below starts from the one before.
    void progressUpdatesSliderAndLabelsOncePerSecond() {
        ZvObsVideoTool tool;
        const ToolParts parts = partsOf(tool);

        // The first progress sets the slider's range as well as its value: one slider step is one
        // second.
        tool.onPosChanged(10, 3725);
        QCOMPARE(parts.total->text(), QStringLiteral("/01:02:05"));
        QCOMPARE(parts.slider->maximum(), 3725);
        QCOMPARE(parts.slider->value(), 10);
        QCOMPARE(parts.current->text(), QStringLiteral("00:00:10"));

        // The same second again: nothing changes, even where the slider was moved meanwhile.
        parts.slider->setValue(20);
        tool.onPosChanged(10, 3725);
        QCOMPARE(parts.slider->value(), 20);
        QCOMPARE(parts.current->text(), QStringLiteral("00:00:10"));

        // Three seconds earlier (a seek back): slider and label follow.
        tool.onPosChanged(7, 3725);
        QCOMPARE(parts.slider->value(), 7);
        QCOMPARE(parts.current->text(), QStringLiteral("00:00:07"));

        // A second tool shares the last second shown.
        ZvObsVideoTool other;
        // 7 is already the last second shown, so this tool ignores it and its label keeps the text
        // it was built with.
        other.onPosChanged(7, 3725);
        QCOMPARE(partsOf(other).current->text(), QStringLiteral("00:00"));
    }

    void aPressedSliderIsNotMovedByProgress() {
        ZvObsVideoTool tool;
        tool.setToolFixWidth(300);
        tool.resize(300, 40);
        tool.show();
        const ToolParts parts = partsOf(tool);
        // 50 differs from the last second an earlier test showed; an equal one would be ignored
        // and the slider would not move.
        tool.onPosChanged(50, 100);
        QCOMPARE(parts.slider->value(), 50);

        QTest::mousePress(parts.slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 4));
        // Read after the press, since the press itself may move the slider.
        const int held = parts.slider->value();
        tool.onPosChanged(60, 100);
        QCOMPARE(parts.slider->value(), held);
        // Only the slider is held; the label goes on to 60 seconds while the button is down.
        QCOMPARE(parts.current->text(), QStringLiteral("00:01:00"));
    }

    void startAndStopButtonsSwapAndAskForPauseAndPlay() {
        ZvObsVideoTool tool;
        tool.show();
        const ToolParts parts = partsOf(tool);
        QSignalSpy choices(&tool, &ZvObsVideoTool::startVideo);

        // false means not playing, so the start button is offered. The spy is already connected,
        // and the list below shows that this call emits nothing.
        tool.setVideoStatus(false);
        QCOMPARE(parts.buttons->currentWidget(), parts.start);
        QTest::mouseClick(parts.start, Qt::LeftButton);
        QCOMPARE(parts.buttons->currentWidget(), parts.stop);
        QTest::mouseClick(parts.stop, Qt::LeftButton);
        QCOMPARE(parts.buttons->currentWidget(), parts.start);
        // The argument is the state before the click: false when start was clicked, true when stop
        // was.
        QCOMPARE(choices, (QList<QVariantList>{{false}, {true}}));

        tool.setVideoStatus(true);
        QCOMPARE(parts.buttons->currentWidget(), parts.stop);
    }

    void releaseSeeksToTheSecondUnderThePointer_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("seconds");
        // maximum 600, panel 300 wide: x * 600 / 300
        QTest::newRow("start") << 0 << 0;
        QTest::newRow("a third") << 100 << 200;
        // 299 * 600 / 300 = 598.
        QTest::newRow("near the end") << 299 << 598;
        // 320 * 600 / 300 would be 640, past the end, so the result is held at the maximum of 600.
        QTest::newRow("beside the end") << 320 << 600;
    }
    void releaseSeeksToTheSecondUnderThePointer() {
        QFETCH(int, x);
        QFETCH(int, seconds);
        ZvObsVideoTool tool;
        tool.setToolFixWidth(300);
        tool.resize(300, 40);
        tool.show();
        const ToolParts parts = partsOf(tool);
        // Sets the maximum to 600 that the rows count on. Each row ends on a second other than 1,
        // so this update is not taken for a repeat.
        tool.onPosChanged(1, 600);
        QSignalSpy seeks(&tool, &ZvObsVideoTool::videoSeekChanged);

        QTest::mousePress(parts.slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 4));
        QTest::mouseRelease(parts.slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 4));
        // Press and release together ask for exactly one seek, in whole seconds.
        QCOMPARE(seeks, (QList<QVariantList>{{seconds}}));
        QCOMPARE(parts.slider->value(), seconds);

        // No longer pressed: progress moves the slider again.
        const int later = (seconds + 300) % 600 + 1;
        tool.onPosChanged(later, 600);
        QCOMPARE(parts.slider->value(), later);
    }
};

ZV_QTEST_MAIN(TestZvObsVideoTool)
#include "tst_zvobsvideotool.moc"
