// The classroom's speaker and microphone controls and its load overlay, offscreen: volumes through the
// real media SDK and engine, the meter on the media bridge's local PCM (the engine's tone microphone
// once this member publishes in a room of the local services), the load through a sampler of fixed
// figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtEndian>
#include <QtTest>

#include "../../wapper/media/mediatestprofiles.h"
#include "../../wapper/signaltestlogin.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "common/sysinfo.h"
#include "localwebserver.h"
#include "paintcounter.h"
#include "room/sysinfowidget.h"
#include "room/toolbar/micspeakerwidget.h"
#include "room/toolbar/volslider.h"
#include "room/toolbar/zvmicbutton.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "zvmediasdk.h"

namespace {

constexpr int kWaitMs = 30000;
const QString kRoom = "room62";

ZvMediaWrapper* media() { return ZvMediaWrapper::instance(); }

// The figures a test sets, counted as they are read.
class FixedLoad : public SysInfo {
public:
    void init() override { ++inits; }
    double cpuLoadAverage() override { return cpu; }
    double memoryUsed() override { return mem; }
    double cpu = 0;
    double mem = 0;
    int inits = 0;
};

// A buffer of `samples` signed 16-bit samples of one value.
QByteArray pcm(qint16 value, int samples = 480) {
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) qToLittleEndian(value, data.data() + 2 * i);
    return data;
}

// Whether the level bar is painted at a point of the button (grey, not the background).
bool barAt(QWidget* button, QPoint point) {
    const QColor color = button->grab().toImage().pixelColor(point);
    const QColor grey("#cccccc");
    return color.alpha() == 255 && qAbs(color.red() - grey.red()) <= 8 && qAbs(color.green() - grey.green()) <= 8 &&
           qAbs(color.blue() - grey.blue()) <= 8;
}
// Whether the bar is empty at a point: dark like the button's disc, whatever lies behind the button.
bool emptyAt(QWidget* button, QPoint point) {
    QImage onWhite(button->size(), QImage::Format_ARGB32);
    onWhite.fill(Qt::white);
    button->render(&onWhite, QPoint(), QRegion(), QWidget::DrawChildren);
    return onWhite.pixelColor(point).lightness() < 140;
}
// Two points inside the bar (x 10..18, y 6..18), low and high.
const QPoint kBarLow(14, 16);
const QPoint kBarHigh(14, 8);

QColor textColor(QLabel* label) {
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

}  // namespace

class RoomControlsTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer server{LocalWebServer::Services::SignallingAndMedia};
    SignalTestLogin self{"teacher1", 1};

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {}});
        MOption::instance()->setOption(server.apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);
        setCameraProfiles("160x120");
        ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
        QSignalSpy login(bridge, &ZvSignalWrapper::loginResult);
        bridge->login(&self);
        QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), kWaitMs);
        QVERIFY(login.first().value(0).toBool());
        QSignalSpy joined(bridge, &ZvSignalWrapper::loginRoomResult);
        bridge->joinRoom(
            {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!joined.isEmpty(), kWaitMs);
        QVERIFY(joined.first().value(0).toBool());
        media()->init();
        QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isInitFinished(), kWaitMs);
    }

    void cleanupTestCase() { media()->stopPublish(); }

    // ---- speaker and microphone ----

    // The speaker popup opens above its button with the engine's speaker volume and sets it; the
    // microphone popup, opened after it, does the same for the microphone.
    void volumePopups() {
        MicSpeakerWidget controls;
        controls.show();
        QVERIFY(QTest::qWaitForWindowExposed(&controls));
        auto* speaker = controls.findChild<QPushButton*>("toolButtonSpeaker");
        auto* mic = controls.findChild<ZvMicButton*>("toolButtonMic");
        VolSlider* popup = controls.volumePopup();
        auto* slider = popup->findChild<QSlider*>("verticalSlider");
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 255);

        // The bridge sets volumes off the GUI thread: the engine has them a moment later.
        media()->setSoundVolume(120);
        QTRY_COMPARE(media()->getSoundVolume(), 120);
        QTest::mouseClick(speaker, Qt::LeftButton);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->pos(), speaker->mapToGlobal(QPoint(-1, -130)));
        QCOMPARE(slider->value(), 120);
        slider->triggerAction(QAbstractSlider::SliderToMinimum);
        QTRY_COMPARE(media()->getSoundVolume(), 0);
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        QTRY_COMPARE(media()->getSoundVolume(), 255);
        popup->hide();

        media()->setMicVolume(90);
        QTRY_COMPARE(media()->getMicVolume(), 90);
        QTest::mouseClick(mic, Qt::LeftButton);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->target(), int(VolSlider::Microphone));
        QCOMPARE(popup->pos(), mic->mapToGlobal(QPoint(-1, -130)));
        QCOMPARE(slider->value(), 90);
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        QTRY_COMPARE(media()->getMicVolume(), 255);
        QCOMPARE(media()->getSoundVolume(), 255);
        popup->hide();
    }

    // The level is the peak of the first of five buffers from the bridge's local PCM.
    void meterGroupsOfFive_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("later");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("filled");
        QTest::newRow("negative first, loud later") << -20000 << 32767 << 0 << false;
        QTest::newRow("full scale") << 32767 << 0 << 32767 << true;
        QTest::newRow("3000") << 3000 << 32767 << 3000 << false;
    }
    void meterGroupsOfFive() {
        QFETCH(int, first);
        QFETCH(int, later);
        QFETCH(int, level);
        QFETCH(bool, filled);
        MicSpeakerWidget controls;
        controls.show();
        auto* mic = controls.findChild<ZvMicButton*>("toolButtonMic");
        // Primes the bar full, so an unchanged level is seen.
        for (int i = 0; i < ZvMicButton::kBuffersPerLevel; ++i) emit media()->outLocalPcm(pcm(32767), 1, 48000);
        QTRY_COMPARE(mic->level(), 32767);
        emit media()->outLocalPcm(pcm(qint16(first)), 1, 48000);
        for (int i = 0; i < 3; ++i) emit media()->outLocalPcm(pcm(qint16(later)), 1, 48000);
        QCoreApplication::processEvents();
        QCOMPARE(mic->level(), 32767);
        QVERIFY(barAt(mic, kBarLow) && barAt(mic, kBarHigh));
        emit media()->outLocalPcm(pcm(qint16(later)), 1, 48000);
        QTRY_COMPARE(mic->level(), level);
        QCOMPARE(barAt(mic, kBarLow), filled);
        QCOMPARE(barAt(mic, kBarHigh), filled);
    }

    // A repaint of the button recomposes the video below it: only a new level asks for one.
    void meterRepaintsOnlyForANewLevel() {
        MicSpeakerWidget controls;
        controls.show();
        QVERIFY(QTest::qWaitForWindowExposed(&controls));
        auto* mic = controls.findChild<ZvMicButton*>("toolButtonMic");
        PaintCounter counter;
        mic->installEventFilter(&counter);
        auto level = [](qint16 value) {
            for (int i = 0; i < ZvMicButton::kBuffersPerLevel; ++i) emit media()->outLocalPcm(pcm(value), 1, 48000);
        };
        level(3000);
        QTRY_COMPARE(mic->level(), 3000);
        QTRY_VERIFY(counter.paints >= 1);
        const int paints = counter.paints;
        level(3000);
        level(3000);
        QTest::qWait(50);
        QCOMPARE(counter.paints, paints);
        level(5000);
        QTRY_COMPARE(mic->level(), 5000);
        QTRY_COMPARE(counter.paints, paints + 1);
    }

    // Over a playing video the picture below repaints the button with every frame: a new level
    // then adds no repaint of its own, and without one it gets its own within the wait.
    void meterRidesOnTheRepaintsBelowIt() {
        QWidget video;
        video.resize(200, 100);
        MicSpeakerWidget controls(&video);
        video.show();
        QVERIFY(QTest::qWaitForWindowExposed(&video));
        auto* mic = controls.findChild<ZvMicButton*>("toolButtonMic");
        PaintCounter counter;
        mic->installEventFilter(&counter);
        video.repaint();
        QCoreApplication::processEvents();
        counter.paints = 0;
        auto level = [](qint16 value) {
            for (int i = 0; i < ZvMicButton::kBuffersPerLevel; ++i) emit media()->outLocalPcm(pcm(value), 1, 48000);
        };
        // Events run between a level and the next frame, as in the classroom; a wait the machine
        // stretched past the button's own limit may add its repaint.
        int late = 0;
        for (qint16 value : {3000, 5000, 7000, 9000}) {
            QElapsedTimer sinceLevel;
            sinceLevel.start();
            level(value);
            QTRY_COMPARE(mic->level(), int(value));
            QTest::qWait(20);
            if (sinceLevel.elapsed() >= ZvMicButton::kLevelRepaintMs) ++late;
            video.repaint();  // a new frame
        }
        const int paints = counter.paints;
        QVERIFY2(paints >= 4 && paints <= 4 + late, qPrintable(QString::number(paints)));
        QTest::qWait(3 * ZvMicButton::kLevelRepaintMs);
        QCOMPARE(counter.paints, paints);
        level(11000);
        QTRY_COMPARE(counter.paints, paints + 1);
        QCOMPARE(mic->level(), 11000);
    }

    // Publishing in the room, the engine's tone microphone (a quarter to near half of full scale) fills a mid
    // part of the bar; the same microphone at volume 0 leaves it empty, and an empty bar looks empty
    // over a light page too (dark like the button's disc, not showing the page through it).
    void toneMicrophoneMovesTheMeter() {
        MicSpeakerWidget controls;
        controls.show();
        auto* mic = controls.findChild<ZvMicButton*>("toolButtonMic");
        QVERIFY(!barAt(mic, kBarLow));
        QVERIFY(emptyAt(mic, kBarLow));
        media()->setMicVolume(255);
        media()->startPublish();
        auto share = [mic] { return ZvMicButton::filledShare(mic->level()); };
        QTRY_VERIFY_WITH_TIMEOUT(share() > 0.2, kWaitMs);
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(100);
            QVERIFY2(share() > 0.2 && share() < 0.8, qPrintable(QString::number(share())));
        }
        QVERIFY(barAt(mic, kBarLow));
        QVERIFY(emptyAt(mic, kBarHigh));
        media()->setMicVolume(0);
        QTRY_VERIFY_WITH_TIMEOUT(share() < 0.05, kWaitMs);
        QTRY_VERIFY(emptyAt(mic, kBarLow));
        media()->setMicVolume(255);
        media()->stopPublish();
    }

    // ---- load overlay ----

    void loadInPercent_data() {
        QTest::addColumn<double>("cpu");
        QTest::addColumn<double>("mem");
        QTest::addColumn<QString>("cpuText");
        QTest::addColumn<QString>("memText");
        QTest::addColumn<bool>("cpuRed");
        QTest::addColumn<bool>("memRed");
        QTest::newRow("79.5 and 79.4") << 79.5 << 79.4 << "80%"
                                       << "79%" << true << false;
        QTest::newRow("0 and 100") << 0.0 << 100.0 << "0%"
                                   << "100%" << false << true;
    }
    void loadInPercent() {
        QFETCH(double, cpu);
        QFETCH(double, mem);
        QFETCH(QString, cpuText);
        QFETCH(QString, memText);
        QFETCH(bool, cpuRed);
        QFETCH(bool, memRed);
        FixedLoad load;
        load.cpu = cpu;
        load.mem = mem;
        SysInfoWidget overlay(nullptr, SysInfoWidget::Timings{10}, &load);
        overlay.show();
        auto* cpuLabel = overlay.findChild<QLabel*>("labelCpu");
        auto* memLabel = overlay.findChild<QLabel*>("labelMem");
        QTRY_COMPARE(cpuLabel->text(), cpuText);
        QTRY_COMPARE(memLabel->text(), memText);
        QCOMPARE(load.inits, 1);
        QCOMPARE(textColor(cpuLabel), cpuRed ? QColor(Qt::red) : QColor("#999999"));
        QCOMPARE(textColor(memLabel), memRed ? QColor(Qt::red) : QColor("#999999"));
    }

    // Hovering turns the labels white over a dark panel, a high value stays red; leaving restores both.
    void hoverLook() {
        FixedLoad load;
        load.cpu = 85;
        load.mem = 40;
        SysInfoWidget overlay(nullptr, SysInfoWidget::Timings{10}, &load);
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        auto* cpuLabel = overlay.findChild<QLabel*>("labelCpu");
        auto* memLabel = overlay.findChild<QLabel*>("labelMem");
        auto* caption = overlay.findChild<QLabel*>("label");
        QTRY_COMPARE(cpuLabel->text(), QString("85%"));
        // A point of the panel between the two rows of labels.
        const auto panelIsDark = [&] {
            const QColor color = overlay.grab().toImage().pixelColor(110, 2);
            return color.alpha() > 100 && color.lightness() < 100;
        };
        QVERIFY(!panelIsDark());
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&overlay, &enter);
        QCOMPARE(textColor(caption), QColor("#ffffff"));
        QCOMPARE(textColor(memLabel), QColor("#ffffff"));
        QCOMPARE(textColor(cpuLabel), QColor(Qt::red));
        QVERIFY(panelIsDark());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&overlay, &leave);
        QCOMPARE(textColor(caption), QColor("#999999"));
        QCOMPARE(textColor(memLabel), QColor("#999999"));
        QCOMPARE(textColor(cpuLabel), QColor(Qt::red));
        QVERIFY(!panelIsDark());
    }

    // The media bridge's rates, as reported, in the rows their captions name.
    void ratesByCaption_data() {
        QTest::addColumn<int>("send");
        QTest::addColumn<int>("recv");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("send and receive") << 12 << 3456;
    }
    void ratesByCaption() {
        QFETCH(int, send);
        QFETCH(int, recv);
        FixedLoad load;
        SysInfoWidget overlay(nullptr, SysInfoWidget::Timings{10}, &load);
        auto* grid = overlay.findChild<QGridLayout*>("gridLayout_3");
        const auto text = [&](int row, int column) {
            return qobject_cast<QLabel*>(grid->itemAtPosition(row, column)->widget())->text();
        };
        QCOMPARE(text(0, 1), QString("0KB/S"));
        emit media()->bandWidthChanged(send, recv);
        QTRY_COMPARE(text(0, 1), QString("%1KB/S").arg(send));
        QCOMPARE(text(0, 0), QString("上传："));
        QCOMPARE(text(1, 1), QString("%1KB/S").arg(recv));
        QCOMPARE(text(1, 0), QString("下载："));
    }

    // One tick at the product's period.
    void sampleTickRealtime() {
        FixedLoad load;
        load.cpu = 42;
        QElapsedTimer clock;
        clock.start();
        SysInfoWidget overlay;
        SysInfoWidget sampled(nullptr, SysInfoWidget::Timings{}, &load);
        auto* cpuLabel = sampled.findChild<QLabel*>("labelCpu");
        QTRY_COMPARE_WITH_TIMEOUT(cpuLabel->text(), QString("42%"), 5000);
        QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(overlay.findChild<QLabel*>("labelCpu")->text().endsWith('%'), true);
    }
};

int main(int argc, char** argv) {
    // One tone microphone and no camera, whatever the machine has: the own publish is audio only.
    qputenv("ZV_RTC_SYNTHETIC_CAMERAS", "0");
    qputenv("ZV_RTC_SYNTHETIC_MICROPHONES", "1");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    return runTestClassInFolders<QApplication, RoomControlsTest>(argc, argv);
}
#include "tst_roomcontrols.moc"
