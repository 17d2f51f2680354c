// The settings dialog offscreen over device lists the test gives: closing stores nothing, confirm
// stores the choices, initialise picks the preferred audio device by its exact name, and the version
// text with and without its date; its microphone and speaker tests through the real media SDK
// (synthetic devices, system audio kept in memory), and its camera previews, volume sliders and
// microphone meter, the system settings page's own.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include "clienttestmain.h"
#include "common/filepicker.h"
#include "common/moption.h"
#include "common/mtr_audio_display.h"
#include "common/zvlinebutton.h"
#include "devicelists.h"
#include "settings/devicesettings.h"
#include "settings/jtcdeviceselectdialog.h"
#include "wapper/zvmediawrapper.h"
#include "widgets/videowidget.h"
#include "zvmediasdk.h"

namespace {

// Generous bound for the engine's start on a loaded machine under sanitizers.
const int kEngineStartLimitMs = 60000;
// A camera's first frame, a volume read, the meter's first bars.
const int kResultLimitMs = 30000;
// Nothing listens there: the media-server lists fail, the engine starts all the same.
const char kNoMediaService[] = "http://127.0.0.1:9";

// A missing file gives an empty array, so two snapshots also match if the file did not exist at
// either time.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each call opens its own QSettings, independent of the dialog's objects. A key that was never
// written comes back as an invalid QVariant, which callers can tell from a stored empty string.
QVariant lastUsed(const char* key) {
    QSettings file(DeviceSettings::defaultPath(), QSettings::IniFormat);
    return file.value(QString(DeviceSettings::kLastUsedGroup) + "/" + key);
}

template <class T>
T* child(QWidget* parent, const QString& name) {
    // The search goes through all levels below the parent and needs both the object name and the
    // type to match. If either is wrong the result is null, and the warning puts the name in the
    // log.
    T* found = parent->findChild<T*>(name);
    if (!found) qWarning() << "no child" << name;
    return found;
}

}  // namespace

// The tests work the dialog through its child widgets, found by object name, and check the outcome
// in the device file, the options and the media SDK. Most hand the dialog made-up device lists;
// the two that start the engine build it without settings, so that it lists the SDK's devices.
class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closingStoresNothing();
    void confirmWithoutCameras();
    void initialisePicksPreferredAudio_data();
    void initialisePicksPreferredAudio();
    void versionText_data();
    void versionText();
    void updateCheckAsksWhoeverOpenedIt();
    void deviceTestsRunUntilClosed();
    void previewsVolumesAndMeterAsOnThePage();
};

// The device file and the options are shared by all tests in the process, so both are put into a
// known state before each one.
void SettingsDialogTest::init() {
    QFile::remove(DeviceSettings::defaultPath());
    MOption::instance()->setOption("/tmp/stored", "courseDir", "system");
}

// The answerer is shared by the whole process. Clearing it after each test, even a failed one,
// keeps a canned path from answering in the next.
void SettingsDialogTest::cleanup() { FilePicker::setAnswerer({}); }

void SettingsDialogTest::closingStoresNothing() {
    {
        // Storing both render settings first gives the file its keys, so opening the dialog has no
        // defaults to add and the bytes can be compared at the end.
        DeviceSettings file(DeviceSettings::defaultPath());
        file.setSoftwareOpenGL(1);
        file.setVideoOpenGL(0);
        file.save();
    }
    // Taken before the dialog exists, so the comparison covers opening it as well as changing and
    // closing it.
    const QByteArray deviceFile = fileBytes(DeviceSettings::defaultPath());
    JtcDeviceSelectDialog dialog(nullptr, settingsOver({"cam a", "cam b"}, {"mic a", "mic b"}, {}));
    child<QComboBox>(&dialog, "video_1")->setCurrentIndex(1);
    child<QComboBox>(&dialog, "audio")->setCurrentIndex(1);
    child<QRadioButton>(&dialog, "radioButtonD3d")->click();
    child<QRadioButton>(&dialog, "radioButtonQt2")->click();
    // The answerer replies in place of a user, so the click below gets its path without a picker
    // waiting for input.
    FilePicker::setAnswerer([](const FilePicker::Request&) { return QString("/tmp/chosen"); });
    child<ZvLineButton>(&dialog, "courseEdit")->innerButton()->click();
    // The new path is shown in the dialog, while the option must still be /tmp/stored after
    // closing: until confirmed, a choice lives only in the widgets.
    QCOMPARE(child<ZvLineButton>(&dialog, "courseEdit")->text(), QString("/tmp/chosen"));
    child<QPushButton>(&dialog, "btnSysClose")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(fileBytes(DeviceSettings::defaultPath()), deviceFile);
    QCOMPARE(MOption::instance()->option("courseDir", "system").toString(), QString("/tmp/stored"));
}

void SettingsDialogTest::confirmWithoutCameras() {
    JtcDeviceSelectDialog dialog(nullptr, settingsOver({}, {"mic a", "mic b"}, {}));
    QCOMPARE(child<QComboBox>(&dialog, "video_1")->count(), 0);
    // An empty list has no current entry, which QComboBox reports as -1; the name that goes with
    // it is an empty string.
    QCOMPARE(dialog.selectedVideo1Index(), -1);
    QCOMPARE(dialog.selectedVideo1(), QString());
    child<QComboBox>(&dialog, "audio")->setCurrentIndex(1);
    // The two radio buttons belong to separate settings: both clicks must last, giving mode 2 and
    // video OpenGL on in the stored file.
    child<QRadioButton>(&dialog, "radioButtonQt1")->click();
    child<QRadioButton>(&dialog, "radioButtonQt2")->click();
    FilePicker::setAnswerer([](const FilePicker::Request&) { return QString("/tmp/confirmed"); });
    child<ZvLineButton>(&dialog, "courseEdit")->innerButton()->click();
    child<QPushButton>(&dialog, "okButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Without a camera no key may be written at all; an empty id would still be a valid value and
    // fail here.
    QVERIFY(!lastUsed(DeviceSettings::kFaceCameraKey).isValid());
    QVERIFY(!lastUsed(DeviceSettings::kMainCameraKey).isValid());
    QCOMPARE(lastUsed(DeviceSettings::kMicKey).toString(), QString("id-mic b"));
    // A new object reads the file again, so these checks see what confirm stored and not what the
    // dialog holds.
    DeviceSettings stored(DeviceSettings::defaultPath());
    QCOMPARE(stored.softwareOpenGL(), 2);
    QVERIFY(stored.videoOpenGL());
    QCOMPARE(MOption::instance()->option("courseDir", "system").toString(), QString("/tmp/confirmed"));
}

void SettingsDialogTest::initialisePicksPreferredAudio_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("chosen");
    // Entries 1 and 2 both contain the preferred name. The list starts on its last entry, 2, so
    // ending on 1 shows that the first match was picked.
    QTest::newRow("first containing the name")
        << QStringList{"mic", "x CONEXANT USB AUDIO", "CONEXANT USB AUDIO 2"} << 1;
    QTest::newRow("lower case is not matched") << QStringList{"mic", "conexant usb audio"} << 1;
    // Nothing matches, so the list stays on its last entry: two names, index 1.
    QTest::newRow("none") << QStringList{"mic", "other"} << 1;
}

// Both audio lists start on their last device, as a user left them; a list without the preferred
// device keeps it. The camera lists go back to the remembered choice; nothing is stored.
void SettingsDialogTest::initialisePicksPreferredAudio() {
    QFETCH(QStringList, names);
    QFETCH(int, chosen);
    JtcDeviceSelectDialog dialog(nullptr, settingsOver({"cam a", "cam b"}, names, names));
    // init() removed the file, so the snapshot waits until the dialog is built and anything
    // written on opening is included.
    const QByteArray deviceFile = fileBytes(DeviceSettings::defaultPath());
    auto* faceList = child<QComboBox>(&dialog, "video_1");
    const int face = faceList->currentIndex();
    // With two cameras, 1 - face is the other one: 0 becomes 1 and 1 becomes 0. The button
    // therefore has a real change to undo.
    faceList->setCurrentIndex(1 - face);
    for (const char* name : {"audio", "audioOutput"})
        child<QComboBox>(&dialog, name)->setCurrentIndex(names.size() - 1);
    child<QPushButton>(&dialog, "initializeButton")->click();
    QCOMPARE(faceList->currentIndex(), face);
    for (const char* name : {"audio", "audioOutput"}) QCOMPARE(child<QComboBox>(&dialog, name)->currentIndex(), chosen);
    QCOMPARE(fileBytes(DeviceSettings::defaultPath()), deviceFile);
}

// The first moment of 2016 still counts as undated, just like a stored 0; only the 2020 row must
// show its date.
void SettingsDialogTest::versionText_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("dated");
    QTest::newRow("none stored") << qint64(0) << false;
    QTest::newRow("new year 2016") << QDateTime(QDate(2016, 1, 1), QTime(0, 0)).toSecsSinceEpoch() << false;
    QTest::newRow("a later release") << QDateTime(QDate(2020, 5, 6), QTime(12, 0)).toSecsSinceEpoch() << true;
}

void SettingsDialogTest::versionText() {
    QFETCH(qint64, time);
    QFETCH(bool, dated);
    // The stored version carries a prefix in front of the number, and the label must show only
    // 5.0.3. Both options are set before the dialog is built, because the label is read straight
    // afterwards.
    MOption::instance()->setOption("orvane_client_5.0.3", "version", "version");
    MOption::instance()->setOption(QString::number(time), "time", "version");
    JtcDeviceSelectDialog dialog(nullptr, settingsOver({}, {}, {}));
    const QString text = child<QLabel>(&dialog, "versionLabel")->text();
    // Comparing with the static function ties the label to it; the checks below then test the text
    // itself, so the two cannot agree on something wrong unnoticed.
    QCOMPARE(text, JtcDeviceSelectDialog::versionText("5.0.3", time));
    QVERIFY2(text.contains("5.0.3") && !text.contains("orvane_client_"), qPrintable(text));
    QCOMPARE(text.contains("2020"), dated);
    // This holds for each row, including the one whose stored time lies in 2016: its date is left
    // out, not printed.
    QCOMPARE(text.contains("2016"), false);
}

// A test runs from its button until its close button, closeDevice or the dialog's end.
void SettingsDialogTest::deviceTestsRunUntilClosed() {
    QVERIFY(QDir().mkpath(testApplicationFolder() + "/config"));
    const QString sound = testApplicationFolder() + DeviceSettings::kSoundFile;
    // QFile::copy() does not overwrite, so a sound left by an earlier run would make the copy
    // fail.
    QFile::remove(sound);
    QVERIFY(QFile::copy(QString(ZV_CLIENT_CONFIG_DIR) + "/sound.raw", sound));
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    // The address is set before initSdk(). The start finishes later, so the test waits for it
    // while events are handled; the dialog is built only afterwards, when the engine has devices
    // to list.
    sdk->setServerAddr(kNoMediaService);
    sdk->initSdk("zuva");
    QVERIFY(QTest::qWaitFor([sdk] { return sdk->isInitFinished(); }, kEngineStartLimitMs));

    // Held by pointer so that the test can destroy the dialog at a chosen moment, while device
    // tests are still running.
    auto dialog = std::make_unique<JtcDeviceSelectDialog>();
    QCOMPARE(child<QComboBox>(dialog.get(), "audio")->count(), 2);
    QCOMPARE(child<QComboBox>(dialog.get(), "video_2")->count(), 2);
    auto* mic = child<QToolButton>(dialog.get(), "micButton");
    auto* micClose = child<QToolButton>(dialog.get(), "micCloseButton");
    auto* speaker = child<QToolButton>(dialog.get(), "soundButton");
    auto* speakerClose = child<QToolButton>(dialog.get(), "soundCloseButton");
    // isHidden() is used because the dialog is never shown here: isVisible() would be false for
    // every child, whatever its own state.
    QVERIFY(micClose->isHidden() && speakerClose->isHidden());
    mic->click();
    QVERIFY(mic->isHidden() && !micClose->isHidden());
    QVERIFY(sdk->isStartedMicTest());
    micClose->click();
    QVERIFY(!mic->isHidden() && micClose->isHidden());
    QVERIFY(!sdk->isStartedMicTest());
    speaker->click();
    QVERIFY(speaker->isHidden() && !speakerClose->isHidden());
    QVERIFY(sdk->isStartedSoundTest());
    // Stops the speaker test without its close button; the buttons must swap back just as after a
    // click.
    dialog->closeDevice();
    QVERIFY(!speaker->isHidden() && speakerClose->isHidden());
    QVERIFY(!sdk->isStartedSoundTest());
    // Both tests run again so that the dialog's destruction has to stop the two of them at once.
    mic->click();
    speaker->click();
    QVERIFY(sdk->isStartedMicTest() && sdk->isStartedSoundTest());
    dialog.reset();
    QVERIFY(!sdk->isStartedMicTest());
    QVERIFY(!sdk->isStartedSoundTest());
}

// The (hidden) update check button reaches no controller: it emits checkUpdate, then asks for the update
// dialog.
void SettingsDialogTest::updateCheckAsksWhoeverOpenedIt() {
    JtcDeviceSelectDialog dialog(nullptr, settingsOver({}, {}, {}));
    QStringList emitted;
    // Both handlers append to one list, so the final comparison checks the order of the two
    // signals and that each came exactly once.
    connect(&dialog, &JtcDeviceSelectDialog::checkUpdate, [&] { emitted << "checkUpdate"; });
    connect(&dialog, &JtcDeviceSelectDialog::updateDialogRequested, [&] { emitted << "updateDialogRequested"; });
    auto* button = child<QToolButton>(&dialog, "checkButton");
    QVERIFY(button->isHidden());
    // click() works on a hidden button as long as it is enabled, so the signals can be checked
    // without showing it.
    button->click();
    QCOMPARE(emitted, (QStringList{"checkUpdate", "updateDialogRequested"}));
}

// Over the engine's synthetic devices: each camera preview shows frames (one at a time), the sliders
// carry the system's volumes and set them, the tone microphone moves the meter, and closing stops it all.
void SettingsDialogTest::previewsVolumesAndMeterAsOnThePage() {
    // Each of the two engine tests makes these calls itself, so either can be run alone.
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    sdk->setServerAddr(kNoMediaService);
    sdk->initSdk("zuva");
    QVERIFY(QTest::qWaitFor([sdk] { return sdk->isInitFinished(); }, kEngineStartLimitMs));
    auto dialog = std::make_unique<JtcDeviceSelectDialog>();
    // Shown for real, unlike in the other tests: the meter's isVisible() below can only be true
    // inside a visible window.
    dialog->show();

    // Object names of the widgets that make up one camera preview.
    struct Case {
        const char* open;
        const char* close;
        const char* stack;
        const char* view;
    };
    const Case previews[] = {{"faceOpenButton", "faceCloseButton", "faceStackedWidget", "faceWidget"},
                             {"manOpenButton", "manCloseButton", "mainStackedWidget", "mainWidget"}};
    // The face preview is left open when the board's turn comes, which sets up the check after the
    // loop that opening one closes the other.
    for (const Case& preview : previews) {
        auto* stack = child<QStackedWidget>(dialog.get(), preview.stack);
        auto* view = child<VideoWidget>(dialog.get(), preview.view);
        QCOMPARE(stack->currentIndex(), 0);
        child<QToolButton>(dialog.get(), preview.open)->click();
        QVERIFY(!child<QToolButton>(dialog.get(), preview.close)->isHidden());
        // The stack is on page 0 while the preview is closed and reaches page 2 some time after
        // the click, hence the wait.
        QVERIFY(QTest::qWaitFor([stack] { return stack->currentIndex() == 2; }, kResultLimitMs));
        // The page change alone does not prove a picture, so the view must also have drawn at
        // least one frame.
        QVERIFY(QTest::qWaitFor([view] { return view->framesDrawn() > 0; }, kResultLimitMs));
    }
    // Opening the board preview closed the face one.
    QCOMPARE(child<QStackedWidget>(dialog.get(), "faceStackedWidget")->currentIndex(), 0);
    QVERIFY(child<QToolButton>(dialog.get(), "faceCloseButton")->isHidden());

    auto* input = child<QSlider>(dialog.get(), "input_volume");
    auto* output = child<QSlider>(dialog.get(), "output_volume");
    // The volumes arrive some time after the dialog is built. The sliders' values are used only
    // once both are enabled.
    QVERIFY(QTest::qWaitFor([input, output] { return input->isEnabled() && output->isEnabled(); }, kResultLimitMs));
    // The slider uses the wrapper's own scale, so its value and getMicVolume() can be compared
    // without conversion.
    QCOMPARE(input->maximum(), 255);
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    QCOMPARE(media->getMicVolume(), input->value());
    // Moves ten steps to whichever side has room: 200 becomes 190 and 5 becomes 15. The result
    // stays within 0 to 255 and always differs from the old value, without which setValue() would
    // emit nothing.
    const int stepped = input->value() >= 10 ? input->value() - 10 : input->value() + 10;
    input->setValue(stepped);
    // Polled, because the new volume need not be readable as soon as setValue() returns.
    QVERIFY(QTest::qWaitFor([media, stepped] { return media->getMicVolume() == stepped; }, kResultLimitMs));

    auto* meter = child<mtr_audio_display>(dialog.get(), "micDisplayWidget");
    QVERIFY(meter->isVisible());
    QVERIFY(child<mtr_audio_display>(dialog.get(), "soundDisplayWidget")->isHidden());
    child<QToolButton>(dialog.get(), "micButton")->click();
    QVERIFY(QTest::qWaitFor(
        [meter] {
            // The levels are fetched again on each poll. One bar above zero is enough; an empty
            // list or silence keeps the wait going until the limit.
            const QList<int> levels = meter->lastLevels();
            return std::any_of(levels.begin(), levels.end(), [](int level) { return level > 0; });
        },
        kResultLimitMs));

    // Two things are still running here, the microphone test and the board preview, and this one
    // call must end both and bring the preview's open button back.
    dialog->closeDevice();
    QVERIFY(!sdk->isStartedMicTest());
    QCOMPARE(child<QStackedWidget>(dialog.get(), "mainStackedWidget")->currentIndex(), 0);
    QVERIFY(!child<QToolButton>(dialog.get(), "manOpenButton")->isHidden());
}

// The environment is set before the application object and the engine exist, so both start with
// these values. Changing it after the engine has listed its devices could come too late, and the
// device counts in the tests rely on it.
int main(int argc, char** argv) {
    // No sound server: the media SDK keeps the system's audio devices in memory, and the engine
    // lists only its synthetic devices (two cameras and two microphones, one speaker).
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-test-no-sound-server");
    qputenv("ZV_RTC_SYNTHETIC_DEVICES", "2");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    return runTestClassInFolders<QApplication, SettingsDialogTest>(argc, argv);
}

#include "tst_settingsdialog.moc"
