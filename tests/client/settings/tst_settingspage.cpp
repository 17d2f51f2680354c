// The system settings page offscreen: lists the test gives (no camera, the remembered choices and the
// first-change rule) and, on the real media engine with two synthetic cameras, the lists read once
// the page shows, the previews (one at a time, a failed open, frames for a closed stream) and
// closeDevice.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include "clienttestmain.h"
#include "common/jtcmessagebox.h"
#include "common/mtr_audio_display.h"
#include "devicelists.h"
#include "mainroomwidget.h"
#include "ovgui.h"
#include "roomlist/devicecheckdialog.h"
#include "settings/devicesettings.h"
#include "settings/jtcdeiveselectwidget.h"
#include "stylepictures.h"
#include "wapper/zvmediawrapper.h"
#include "widgets/videowidget.h"
#include "zvmediasdk.h"

namespace {

// Generous bounds for the engine's start and a camera's first result on a loaded machine.
const int kEngineStartLimitMs = 60000;
const int kResultLimitMs = 30000;
const char kNoMediaService[] = "http://127.0.0.1:9";
const JtcDeiveSelectWidget::Timings kShort{10};

QVariant lastUsed(const char* key) {
    QSettings file(DeviceSettings::defaultPath(), QSettings::IniFormat);
    return file.value(QString(DeviceSettings::kLastUsedGroup) + "/" + key);
}

template <class T>
T* child(QWidget* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    if (!found) qWarning() << "no child" << name;
    return found;
}

bool startEngine() {
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    sdk->setServerAddr(kNoMediaService);
    sdk->initSdk("zuva");
    ZvMediaWrapper::instance();
    return QTest::qWaitFor([sdk] { return sdk->isInitFinished(); }, kEngineStartLimitMs);
}

// The engine's own lists.
std::unique_ptr<DeviceSettings> engineLists() {
    return std::make_unique<DeviceSettings>(DeviceSettings::defaultPath(), zuva::ZvMediaSdk::getCameraList(),
                                            zuva::ZvMediaSdk::getMicList(), zuva::ZvMediaSdk::getSoundList());
}

// Closes every message box that comes up and keeps their titles.
class MessageBoxCloser : public QObject {
public:
    MessageBoxCloser() {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<JtcMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            titles << box->windowTitle();
            box->reject();
        });
        m_poll.start(10);
    }
    QStringList titles;

private:
    QTimer m_poll;
};

}  // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void noCameraDisablesPreviews();
    void firstChangeIsNotStored();
    void listsAreReadOnceShown();
    void oneFaceOrBoardPreviewAtATime();
    void cameraTheEngineNoLongerListsFailsAtOnce();
    void closeDeviceStopsTestAndPreview();
    void selfCheckStartsTheSoundAndOpensTheWizard();
    void meterFollowsTheToneMicrophone();
    void everyPictureItNamesExists();
    void labelsHoldTheirTexts();
};

void SettingsPageTest::init() { QFile::remove(DeviceSettings::defaultPath()); }

void SettingsPageTest::noCameraDisablesPreviews() {
    JtcDeiveSelectWidget page(nullptr, kShort, settingsOver({}, {"mic a"}, {}));
    for (const char* list : {"comboBox_Video", "comboBox_Write", "comboBox_audioOutput"})
        QCOMPARE(child<QComboBox>(&page, list)->count(), 0);
    for (const char* button : {"faceOpenButton", "manOpenButton", "soundButton"})
        QVERIFY(!child<QPushButton>(&page, button)->isEnabled());
    QVERIFY(child<QPushButton>(&page, "micButton")->isEnabled());
    for (const char* stack : {"faceStackedWidget", "mainStackedWidget"})
        QCOMPARE(child<QStackedWidget>(&page, stack)->currentIndex(), 0);
    for (const char* never :
         {"facedownButton", "writedownButton", "checkBox_audio", "checkBox_audioOutput", "soundDisplayWidget"})
        QVERIFY(child<QWidget>(&page, never)->isHidden());
}

// The first change a list reports is its first item: building stores nothing; every user choice is
// stored at once.
void SettingsPageTest::firstChangeIsNotStored() {
    JtcDeiveSelectWidget page(nullptr, kShort, settingsOver({"cam a", "cam b"}));
    QVERIFY(!lastUsed(DeviceSettings::kFaceCameraKey).isValid());
    child<QComboBox>(&page, "comboBox_Video")->setCurrentIndex(1);
    QCOMPARE(lastUsed(DeviceSettings::kFaceCameraKey).toString(), QString("id-cam b"));
    child<QComboBox>(&page, "comboBox_Write")->setCurrentIndex(1);
    QCOMPARE(lastUsed(DeviceSettings::kMainCameraKey).toString(), QString("id-cam b"));
}

void SettingsPageTest::listsAreReadOnceShown() {
    QVERIFY(startEngine());
    JtcDeiveSelectWidget page(nullptr, kShort, nullptr);
    QVERIFY(!page.isFilled());
    QSignalSpy filled(&page, &JtcDeiveSelectWidget::filled);
    page.show();
    QVERIFY(filled.wait(kResultLimitMs));
    QCOMPARE(child<QComboBox>(&page, "comboBox_Video")->count(), 2);
    QCOMPARE(child<QComboBox>(&page, "comboBox_audio")->count(), 2);
    QVERIFY(child<QPushButton>(&page, "faceOpenButton")->isEnabled());
    auto* input = child<QSlider>(&page, "input_volume");
    QVERIFY(QTest::qWaitFor([input] { return input->isEnabled(); }, kResultLimitMs));
    QCOMPARE(input->maximum(), 255);
    // Filling wrote no volume; each slider step does.
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    QCOMPARE(media->getMicVolume(), input->value());
    const int stepped = input->value() >= 10 ? input->value() - 10 : input->value() + 10;
    input->setValue(stepped);
    QVERIFY(QTest::qWaitFor([media, stepped] { return media->getMicVolume() == stepped; }, kResultLimitMs));
}

// Opening the board preview while the face preview shows stops the face stream first; frames of the
// closed stream no longer reach its view.
void SettingsPageTest::oneFaceOrBoardPreviewAtATime() {
    QVERIFY(startEngine());
    JtcDeiveSelectWidget page(nullptr, kShort, settingsOver({"cam a", "cam b"}));
    auto* faceStack = child<QStackedWidget>(&page, "faceStackedWidget");
    auto* mainStack = child<QStackedWidget>(&page, "mainStackedWidget");
    auto* face = child<VideoWidget>(&page, "faceWidget");
    child<QPushButton>(&page, "faceOpenButton")->click();
    auto* faceClose = child<QPushButton>(&page, "faceCloseButton");
    QVERIFY(!faceClose->isHidden() && !faceClose->isEnabled());
    QVERIFY(QTest::qWaitFor([faceStack] { return faceStack->currentIndex() == 2; }, kResultLimitMs));
    QVERIFY(faceClose->isEnabled());
    QVERIFY(QTest::qWaitFor([face] { return face->framesDrawn() > 0; }, kResultLimitMs));

    child<QPushButton>(&page, "manOpenButton")->click();
    QVERIFY(faceClose->isHidden());
    QVERIFY(!child<QPushButton>(&page, "faceOpenButton")->isHidden());
    QCOMPARE(faceStack->currentIndex(), 0);
    const auto faceFrames = face->framesDrawn() + face->framesDropped();
    QVERIFY(QTest::qWaitFor([mainStack] { return mainStack->currentIndex() == 2; }, kResultLimitMs));
    auto* board = child<VideoWidget>(&page, "mainWidget");
    QVERIFY(QTest::qWaitFor([board] { return board->framesDrawn() > 0; }, kResultLimitMs));
    QCOMPARE(face->framesDrawn() + face->framesDropped(), faceFrames);
    QCOMPARE(faceStack->currentIndex(), 0);
    page.closeDevice();
    QCOMPARE(mainStack->currentIndex(), 0);
}

void SettingsPageTest::cameraTheEngineNoLongerListsFailsAtOnce() {
    QVERIFY(startEngine());
    JtcDeiveSelectWidget page(nullptr, kShort, settingsOver({"cam a", "cam b", "cam gone"}));
    child<QComboBox>(&page, "comboBox_Write")->setCurrentIndex(2);
    MessageBoxCloser closer;
    child<QPushButton>(&page, "manOpenButton")->click();
    QCOMPARE(closer.titles.size(), 1);
    QCOMPARE(child<QStackedWidget>(&page, "mainStackedWidget")->currentIndex(), 1);
    QVERIFY(child<QPushButton>(&page, "manCloseButton")->isHidden());
    QVERIFY(!child<QPushButton>(&page, "manOpenButton")->isHidden());
}

void SettingsPageTest::closeDeviceStopsTestAndPreview() {
    QVERIFY(startEngine());
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    JtcDeiveSelectWidget page(nullptr, kShort, settingsOver({"cam a", "cam b"}, {"mic a", "mic b"}));
    child<QPushButton>(&page, "micButton")->click();
    child<QPushButton>(&page, "faceOpenButton")->click();
    QVERIFY(sdk->isStartedMicTest());
    page.closeDevice();
    QVERIFY(!sdk->isStartedMicTest());
    for (const char* shown : {"micButton", "faceOpenButton"}) QVERIFY(!child<QPushButton>(&page, shown)->isHidden());
    for (const char* hidden : {"micCloseButton", "faceCloseButton"})
        QVERIFY(child<QPushButton>(&page, hidden)->isHidden());
}

// "自助调试" plays the test sound on the chosen speaker and has the controller open the wizard in
// place of the main window; the sound plays on while the wizard is open.
void SettingsPageTest::selfCheckStartsTheSoundAndOpensTheWizard() {
    QVERIFY(startEngine());
    QVERIFY(QDir().mkpath(testApplicationFolder() + "/config"));
    QFile::copy(QString(ZV_CLIENT_CONFIG_DIR) + "/sound.raw", testApplicationFolder() + DeviceSettings::kSoundFile);
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    OvGui* gui = OvGui::instance();
    gui->showMainRoom();
    QWidget* mainWindow = gui->mainRoomWidget();
    QVERIFY(mainWindow && mainWindow->isVisible());
    JtcDeiveSelectWidget page(
        nullptr, kShort,
        std::make_unique<DeviceSettings>(DeviceSettings::defaultPath(), zuva::ZvMediaSdk::getCameraList(),
                                         zuva::ZvMediaSdk::getMicList(), zuva::ZvMediaSdk::getSoundList()));
    gui->followSettingsPage(&page);
    QVERIFY(!sdk->isStartedSoundTest());
    child<QPushButton>(&page, "pushButton")->click();
    QVERIFY(sdk->isStartedSoundTest());
    QPointer<DeviceCheckDialog> wizard = gui->deviceCheckDialog();
    QVERIFY(wizard && wizard->isVisible());
    QVERIFY(!mainWindow->isVisible());
    // The speaker-test buttons stay as they were.
    QVERIFY(!child<QPushButton>(&page, "soundButton")->isHidden());
    QVERIFY(child<QPushButton>(&page, "soundCloseButton")->isHidden());
    QVERIFY(QTest::qWaitFor([&] { return wizard->isFilled(); }, kResultLimitMs));
    QVERIFY(sdk->isStartedSoundTest());
    wizard->Close();
    QVERIFY(QTest::qWaitFor([&] { return wizard.isNull(); }, kResultLimitMs));
    QVERIFY(mainWindow->isVisible());
}

// The share of the meter's height that its first bar fills, as painted.
static double paintedShare(mtr_audio_display* meter) {
    const QImage frame = meter->grab().toImage();
    int filled = 0;
    for (int y = 0; y < frame.height(); ++y) filled += frame.pixelColor(1, y) == QColor("#333333") ? 1 : 0;
    return double(filled) / frame.height();
}

// The microphone test's PCM reaches the meter and is painted at its level: the engine's tone (a
// third of full scale) fills a steady mid part of the bars, a silent microphone none.
void SettingsPageTest::meterFollowsTheToneMicrophone() {
    QVERIFY(startEngine());
    ZvMediaWrapper::instance()->setMicVolume(255);
    JtcDeiveSelectWidget page(nullptr, kShort, engineLists());
    page.show();
    auto* meter = child<mtr_audio_display>(&page, "micDisplayWidget");
    auto allLevels = [meter](auto within) {
        const QList<int> levels = meter->lastLevels();
        return !levels.isEmpty() && std::all_of(levels.begin(), levels.end(), within);
    };
    auto tone = [](int level) { return level > 0.2 * 32767 && level < 0.8 * 32767; };
    child<QPushButton>(&page, "micButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return allLevels(tone); }, kResultLimitMs));
    // Steady: every set of the next moments, and the bars as painted, stay in the middle.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100);
        QVERIFY(allLevels(tone));
        const double share = paintedShare(meter);
        QVERIFY2(share > 0.2 && share < 0.8, qPrintable(QString::number(share)));
    }
    child<QPushButton>(&page, "micCloseButton")->click();

    // The same microphone at volume 0: silence.
    ZvMediaWrapper::instance()->setMicVolume(0);
    QTRY_COMPARE(ZvMediaWrapper::instance()->getMicVolume(), 0);
    child<QPushButton>(&page, "micButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return allLevels([](int level) { return level < 0.05 * 32767; }); }, kResultLimitMs));
    QVERIFY(paintedShare(meter) < 0.05);
    child<QPushButton>(&page, "micCloseButton")->click();
    ZvMediaWrapper::instance()->setMicVolume(255);
}

void SettingsPageTest::everyPictureItNamesExists() {
    JtcDeiveSelectWidget page(nullptr, kShort, settingsOver({"cam a"}, {"mic a"}, {"speaker a"}));
    QWidget* root = &page;
    const QStringList missing = missingStylePictures(root);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
}

// No text of the page is cut: each label with a text is at least as wide as the text needs.
void SettingsPageTest::labelsHoldTheirTexts() {
    JtcDeiveSelectWidget page(nullptr, kShort, settingsOver({"cam a"}, {"mic a"}, {"speaker a"}));
    page.show();
    QStringList cut;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible()) continue;
        if (label->width() < label->sizeHint().width())
            cut << QString("%1 (%2 < %3)").arg(label->text()).arg(label->width()).arg(label->sizeHint().width());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
}

int main(int argc, char** argv) {
    // No sound server: the media SDK keeps the system's audio devices in memory, and the engine
    // lists only its synthetic devices (two cameras and two microphones, one speaker).
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-test-no-sound-server");
    qputenv("ZV_RTC_SYNTHETIC_DEVICES", "2");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    return runTestClassInFolders<QApplication, SettingsPageTest>(argc, argv);
}

#include "tst_settingspage.moc"
