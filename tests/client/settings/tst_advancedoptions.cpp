// The advanced options page offscreen over a temporary application folder: what it shows of the
// stored values, and what each radio, the folder chooser and the recording notice store.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include "clienttestmain.h"
#include "common/filepicker.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "common/zvlinebutton.h"
#include "settings/devicesettings.h"
#include "settings/isrecorddialog.h"
#include "settings/jtchighdeiveselectwidget.h"

namespace {

// The order matters: definition() returns the values in this order and the preset rows list theirs
// the same way.
const QStringList kDefinitionKeys = {"width", "height", "startbitrate", "minbitrate", "maxbitrate", "targetbitrate"};

QString option(const QString& key, const QString& group) { return MOption::instance()->option(key, group).toString(); }

// The value comes first and the key second, unlike option(), where the key is first. All are
// strings, so a mix-up would still compile.
void setOption(const QString& value, const QString& key, const QString& group) {
    MOption::instance()->setOption(value, key, group);
}

QStringList definition() {
    QStringList values;
    for (const QString& key : kDefinitionKeys) values << option(key, "video_2");
    return values;
}

// Callers use the result without a null check, so the warning names the missing radio before the
// test crashes on it.
QRadioButton* radio(QWidget* page, const QString& name) {
    auto* found = page->findChild<QRadioButton*>(name);
    if (!found) qWarning() << "no radio" << name;
    return found;
}

QStringList checkedRadios(QWidget* page) {
    QStringList names;
    for (QRadioButton* button : page->findChildren<QRadioButton*>()) {
        if (button->isChecked()) names << button->objectName();
    }
    // Sorting makes the result independent of the widget tree. The expected lists must be in the
    // same order, which is case-sensitive, with capitals before small letters.
    names.sort();
    return names;
}

}  // namespace

// The page reads the stored values while it is built, so each test stores its starting values
// first, then constructs the page, and afterwards reads the options or the device file again.
// Radios are looked up by object name, which ties these tests to the names in the page's form.
class AdvancedOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstBuildStoresFallbackFolder();
    void showsStoredValues_data();
    void showsStoredValues();
    void renderRadiosWriteTheirValue_data();
    void renderRadiosWriteTheirValue();
    void definitionRadiosWritePresets_data();
    void definitionRadiosWritePresets();
    void folderChooser();
    void recordingNotice_data();
    void recordingNotice();
    void systemButtonAsksForSettingsPage();
    void versionTitleIsNotClipped();
};

// Stores empty strings over what the test before left behind. The device file and the version text
// are not reset, so tests that depend on them write them themselves.
void AdvancedOptionsTest::init() {
    for (const QString& key : kDefinitionKeys) setOption(QString(), key, "video_2");
    setOption(QString(), "courseDir", "system");
    setOption(QString(), "Record", "system");
    setOption(QString(), "time", "version");
}

// The answerer set in folderChooser() refers to local variables of that test, so it must not
// outlive it, even when a check fails halfway.
void AdvancedOptionsTest::cleanup() { FilePicker::setAnswerer({}); }

void AdvancedOptionsTest::firstBuildStoresFallbackFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(!desktop.isEmpty());
    // Building the page is the step under test: with an empty "courseDir" the constructor itself
    // stores the fallback.
    JtcHighDeiveSelectWidget page;
    QCOMPARE(option("courseDir", "system"), desktop + "/Orvane");
    QCOMPARE(page.findChild<ZvLineButton*>("courseEdit")->text(), desktop + "/Orvane");
    QVERIFY(page.findChild<ZvLineButton*>("courseEdit")->isReadOnly());
    // The folder button carries its picture, so it can be clicked.
    QVERIFY(!page.findChild<ZvLineButton*>("courseEdit")->innerButton()->size().isEmpty());
    // A stored folder is shown as it is.
    setOption("/tmp/lessons", "courseDir", "system");
    // A second page is needed because the folder is read during construction.
    JtcHighDeiveSelectWidget again;
    QCOMPARE(again.findChild<ZvLineButton*>("courseEdit")->text(), QString("/tmp/lessons"));
}

// Stored render modes, definition width, recording switch, version and its time, and the radios
// and texts the page shows for them.
void AdvancedOptionsTest::showsStoredValues_data() {
    QTest::addColumn<int>("softwareOpenGL");
    QTest::addColumn<int>("videoRgb");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("dated");
    // Noon keeps the date well inside 2020, the year the tooltip is searched for.
    const qint64 after2016 = QDateTime(QDate(2020, 5, 6), QTime(12, 0)).toSecsSinceEpoch();
    // This is the limit itself, the first second of 2016 in local time. The row using it expects
    // no date, so a time has to be later than the limit to be shown.
    const qint64 newYear2016 = QDateTime(QDate(2016, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    // The first number selects the software radio: 0 for D3d, 1 for OpenGL1, 2 for Qt1. The second
    // selects the video radio: 1 for Qt2, 0 for OpenGL2. Width 800 stands for fluent and record
    // "1" for the open radio, which gives the four names expected here.
    QTest::newRow("compatible, rgb, fluent, recording")
        << 0 << 1 << "800"
        << "1"
        << "orvane_client_5.0.3" << after2016
        << QStringList{"radioButtonD3d", "radioButtonQt2", "radioFluent", "radioOPen"} << "5.0.3" << true;
    QTest::newRow("cpu, standard, not recording")
        << 2 << 0 << "1024"
        << "0"
        << "5.0.3" << newYear2016 << QStringList{"radioButtonOpenGL2", "radioButtonQt1", "radioClose", "radioSD"}
        << "5.0.3" << false;
    // A record value other than "1" and "0" checks neither recording radio, so three names remain.
    // The version prefix is removed each time it occurs, which leaves "6".
    QTest::newRow("gpu, high, no switch")
        << 1 << 0 << "1280"
        << "x"
        << "orvane_client_orvane_client_6" << qint64(0)
        << QStringList{"radioButtonOpenGL1", "radioButtonOpenGL2", "radioHD"} << "6" << false;
    // 1000 lies between two presets and is not rounded to either, so no definition radio is
    // checked. An empty version gives an empty label.
    QTest::newRow("other width checks no definition")
        << 1 << 1 << "1000"
        << ""
        << "" << qint64(0) << QStringList{"radioButtonOpenGL1", "radioButtonQt2"} << "" << false;
}

void AdvancedOptionsTest::showsStoredValues() {
    QFETCH(int, softwareOpenGL);
    QFETCH(int, videoRgb);
    QFETCH(QString, width);
    QFETCH(QString, record);
    QFETCH(QString, version);
    QFETCH(qint64, time);
    QFETCH(QStringList, checked);
    QFETCH(QString, versionText);
    QFETCH(bool, dated);
    {
        // The render modes live in the device file and not in the options, and they have to be
        // saved before the page is built.
        DeviceSettings device{DeviceSettings::defaultPath()};
        device.setSoftwareOpenGL(softwareOpenGL);
        device.setVideoOpenGL(videoRgb);
        device.save();
    }
    setOption(width, "width", "video_2");
    setOption(record, "Record", "system");
    setOption(version, "version", "version");
    setOption(QString::number(time), "time", "version");

    JtcHighDeiveSelectWidget page;
    QCOMPARE(checkedRadios(&page), checked);
    // Both recording radios stay disabled whatever is stored, even when one of them is checked.
    QVERIFY(!radio(&page, "radioOPen")->isEnabled());
    QVERIFY(!radio(&page, "radioClose")->isEnabled());
    auto* versionLabel = page.findChild<QLabel*>("versionLabel");
    QCOMPARE(versionLabel->text(), versionText);
    QCOMPARE(!versionLabel->toolTip().isEmpty(), dated);
    // A tooltip is expected in the 2020 row alone, so the year can be fixed here.
    if (dated) QVERIFY2(versionLabel->toolTip().contains("2020"), qPrintable(versionLabel->toolTip()));
    // Building wrote nothing but the folder.
    QCOMPARE(option("width", "video_2"), width);
    QCOMPARE(option("Record", "system"), record);
}

void AdvancedOptionsTest::renderRadiosWriteTheirValue_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("softwareOpenGL");
    // In either number column, -1 marks the setting that the clicked radio must leave alone.
    QTest::addColumn<int>("videoRgb");
    // Stored before the click: the other value, so a write shows.
    QTest::newRow("compatible") << "radioButtonD3d" << 0 << -1;
    QTest::newRow("cpu software") << "radioButtonQt1" << 2 << -1;
    QTest::newRow("gpu software") << "radioButtonOpenGL1" << 1 << -1;
    QTest::newRow("cpu video") << "radioButtonQt2" << -1 << 1;
    QTest::newRow("gpu video") << "radioButtonOpenGL2" << -1 << 0;
}

void AdvancedOptionsTest::renderRadiosWriteTheirValue() {
    QFETCH(QString, name);
    QFETCH(int, softwareOpenGL);
    QFETCH(int, videoRgb);
    JtcHighDeiveSelectWidget page;
    // Twice: the second click on the now checked radio writes the same value again.
    for (int round = 0; round < 2; ++round) {
        {
            // Stored anew before each click. For an expected 2 this writes 0, for an expected 0 it
            // writes 2; a column marked -1 gets 0 for software and 1 for video, the values checked
            // at the end of the loop.
            DeviceSettings device{DeviceSettings::defaultPath()};
            device.setSoftwareOpenGL(softwareOpenGL == 0 ? 2 : 0);
            device.setVideoOpenGL(videoRgb == 1 ? 0 : 1);
            device.save();
        }
        // In the second round the radio is already checked, so clicking emits clicked() but not
        // toggled(). The value is written again only if the page reacts to the click itself.
        radio(&page, name)->click();
        // A new object reads the file again, so the checks see what was saved and not a copy in
        // memory.
        DeviceSettings device{DeviceSettings::defaultPath()};
        if (softwareOpenGL >= 0) QCOMPARE(device.softwareOpenGL(), softwareOpenGL);
        if (videoRgb >= 0) QCOMPARE(int(device.videoOpenGL()), videoRgb);
        // The radio of the other column wrote nothing.
        if (softwareOpenGL < 0) QCOMPARE(device.softwareOpenGL(), 0);
        if (videoRgb < 0) QCOMPARE(int(device.videoOpenGL()), 1);
    }
}

void AdvancedOptionsTest::definitionRadiosWritePresets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("values");
    // Read in the order of kDefinitionKeys, this is 800 by 450 with a start and minimum bitrate of
    // 350, a maximum of 500 and a target of 400.
    QTest::newRow("fluent") << "radioFluent" << QStringList{"800", "450", "350", "350", "500", "400"};
    QTest::newRow("standard") << "radioSD" << QStringList{"1024", "576", "400", "400", "600", "500"};
    QTest::newRow("high") << "radioHD" << QStringList{"1280", "720", "400", "400", "800", "750"};
}

void AdvancedOptionsTest::definitionRadiosWritePresets() {
    QFETCH(QString, name);
    QFETCH(QStringList, values);
    JtcHighDeiveSelectWidget page;
    // init() emptied the keys, so this proves that building the page stores no preset by itself.
    QCOMPARE(definition(), QStringList({"", "", "", "", "", ""}));
    radio(&page, name)->click();
    QCOMPARE(definition(), values);
    QVERIFY(radio(&page, name)->isChecked());
}

void AdvancedOptionsTest::folderChooser() {
    setOption("/tmp/old", "courseDir", "system");
    JtcHighDeiveSelectWidget page;
    auto* edit = page.findChild<ZvLineButton*>("courseEdit");
    QList<FilePicker::Request> asked;
    QString answer;
    // The answer is captured by reference, so changing the variable later changes what the next
    // request gets.
    FilePicker::setAnswerer([&](const FilePicker::Request& request) {
        asked << request;
        return answer;
    });
    // The answer is still empty, as after a cancelled choice: the chooser starts at the stored
    // folder and that folder stays stored.
    edit->innerButton()->click();
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().kind == FilePicker::Kind::Folder);
    QCOMPARE(asked.first().folder, QString("/tmp/old"));
    QCOMPARE(option("courseDir", "system"), QString("/tmp/old"));
    answer = "/tmp/new lessons";
    edit->innerButton()->click();
    QCOMPARE(edit->text(), answer);
    QCOMPARE(option("courseDir", "system"), answer);
    // The courseware folder is derived from the stored one by adding "/course", so the new choice
    // reaches other users of PathSettings.
    QCOMPARE(PathSettings().coursewareDir(), answer + "/course");
}

// The notice is reachable only through the handler (both radios are disabled): agreeing stores "1",
// declining checks "关闭" and stores "0".
void AdvancedOptionsTest::recordingNotice_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("openChecked");
    QTest::newRow("agree") << "ButtonUpload"
                           << "1" << true;
    QTest::newRow("decline") << "ButtonCancel"
                             << "0" << false;
}

void AdvancedOptionsTest::recordingNotice() {
    QFETCH(QString, button);
    QFETCH(QString, stored);
    QFETCH(bool, openChecked);
    JtcHighDeiveSelectWidget page;
    page.show();
    auto* open = radio(&page, "radioOPen");
    // setChecked() does not emit clicked(), so this gives the state after a user's click without
    // running the handler yet.
    open->setChecked(true);
    QString title;
    // Queued before the handler is called, because the handler returns only after the notice has
    // been answered. The click therefore has to come from the event loop that runs meanwhile.
    QTimer::singleShot(0, [&] {
        auto* notice = page.findChild<IsRecordDialog*>();
        // Without a notice the title stays empty and the comparison below fails.
        if (!notice) return;
        title = notice->windowTitle();
        notice->findChild<QPushButton*>(button)->click();
    });
    page.on_radioOPen_clicked();
    QCOMPARE(title, QString("录制授权"));
    QCOMPARE(option("Record", "system"), stored);
    QCOMPARE(open->isChecked(), openChecked);
    // One of the two radios must be checked afterwards, so declining has to move the check and not
    // just clear it.
    QCOMPARE(radio(&page, "radioClose")->isChecked(), !openChecked);
    QVERIFY(!page.findChild<IsRecordDialog*>());
}

void AdvancedOptionsTest::systemButtonAsksForSettingsPage() {
    JtcHighDeiveSelectWidget page;
    QSignalSpy asked(&page, &JtcHighDeiveSelectWidget::sendHighDeiveSelectWidget);
    page.findChild<QPushButton*>("pushButton_sys")->click();
    QCOMPARE(asked.size(), 1);
}

// The title beside the version keeps room for its whole text, whatever the font.
void AdvancedOptionsTest::versionTitleIsNotClipped() {
    JtcHighDeiveSelectWidget page;
    page.show();
    // Widths are compared only once the window is exposed, when the layout has given the label its
    // real size.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* title = page.findChild<QLabel*>("label_16");
    QVERIFY(title->width() >= 128);
    QVERIFY2(title->width() >= title->sizeHint().width(),
             qPrintable(QString("%1 < %2").arg(title->width()).arg(title->sizeHint().width())));
}

// The page consists of widgets, so this program needs a QApplication and cannot share the one that
// runs on QCoreApplication.
int main(int argc, char** argv) { return runTestClassInFolders<QApplication, AdvancedOptionsTest>(argc, argv); }

#include "tst_advancedoptions.moc"
