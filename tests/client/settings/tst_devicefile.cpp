// The device file: render settings with their defaults, saved choices as unique ids, and several
// objects on one file.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "settingstests.h"

namespace {

// A file that cannot be opened reads the same as an empty one, so a caller that compares contents
// has to rule out the empty result first.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A value as a separate reader of the file sees it.
QVariant stored(const QString& path, const QString& key) { return QSettings(path, QSettings::IniFormat).value(key); }

// QSettings takes the slash as the group separator, so the key is looked up in the section named
// by the group.
QString lastUsed(const char* key) { return QString("%1/%2").arg(DeviceSettings::kLastUsedGroup, key); }

}  // namespace

// The tests write through one object and read back through another, mostly a plain QSettings on
// the same path. The inner scopes end the writing object first, so whatever its destruction writes
// is already in the file when it is read.
class TestDeviceFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void missingRenderKeysAreWrittenAsDefaults();
    void presentRenderKeysAreKept();
    void emptyPathIsTheApplicationFolder();
    void softwareOpenGlStored_data();
    void softwareOpenGlStored();
    void softwareOpenGlRead_data();
    void softwareOpenGlRead();
    void videoRgbStoredAndRead_data();
    void videoRgbStoredAndRead();
    void indexOutsideTheListLeavesTheFileUntouched();
    void savedChoiceIsTheUniqueId();
    void laterObjectSeesAnEarlierSave();

private:
    QString m_file;
    QScopedPointer<QTemporaryDir> m_folder;
};

void TestDeviceFile::init() {
    // Qt Test calls init() before each test function and each data row. Replacing the folder
    // deletes the previous one with its device.ini, so a row never sees values left by another.
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    m_file = m_folder->filePath("device.ini");
}

// Nothing is set and save() is not called: building and destroying the object must be enough to
// put the defaults into a file that did not exist.
void TestDeviceFile::missingRenderKeysAreWrittenAsDefaults() {
    {
        DeviceSettings settings(m_file);
        QCOMPARE(settings.softwareOpenGL(), 1);
        QVERIFY(!settings.videoOpenGL());
        QCOMPARE(settings.getCameraList(), QStringList());  // a given path takes no device lists
    }
    // A missing key would read as 0 here, so the 1 shows that the default was really written.
    QCOMPARE(stored(m_file, DeviceSettings::kUseOpenGlKey).toInt(), 1);
    QCOMPARE(stored(m_file, DeviceSettings::kUseVideoRgbKey).toInt(), 0);
}

void TestDeviceFile::presentRenderKeysAreKept() {
    {
        QSettings file(m_file, QSettings::IniFormat);
        // Both values differ from the defaults (1 and 0), so defaults written over existing keys
        // would show.
        file.setValue(DeviceSettings::kUseOpenGlKey, 2);
        file.setValue(DeviceSettings::kUseVideoRgbKey, 1);
    }
    DeviceSettings settings(m_file);
    QCOMPARE(settings.softwareOpenGL(), 2);
    QVERIFY(settings.videoOpenGL());
}

void TestDeviceFile::emptyPathIsTheApplicationFolder() {
    const QString file = testApplicationFolder() + "/device.ini";
    // This path lies outside the temporary folder that init() renews, so a file left by an earlier
    // run has to go first.
    QFile::remove(file);
    {
        // Only the path is empty; the lists are still the given ones. Index 0 is "Mic|mic-1", and
        // the part after the bar is what the file must hold.
        DeviceSettings settings(QString(), {}, devices({"Mic|mic-1"}), {});
        settings.setMic(0);
        settings.save();
    }
    QCOMPARE(stored(file, lastUsed(DeviceSettings::kMicKey)).toString(), QString("mic-1"));
    QCOMPARE(stored(file, DeviceSettings::kUseOpenGlKey).toInt(), 1);
}

void TestDeviceFile::softwareOpenGlStored_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    QTest::newRow("OpenGL ES") << 0 << 0;
    QTest::newRow("neither") << 1 << 1;
    QTest::newRow("software") << 2 << 2;
    QTest::newRow("5") << 5 << 1;
    QTest::newRow("-1") << -1 << 1;
}

// The file and the getter must agree after save(): mode 5 is stored as 1, and the same object then
// reports 1 as well.
void TestDeviceFile::softwareOpenGlStored() {
    QFETCH(int, mode);
    QFETCH(int, expected);
    DeviceSettings settings(m_file);
    settings.setSoftwareOpenGL(mode);
    settings.save();
    QCOMPARE(stored(m_file, DeviceSettings::kUseOpenGlKey).toInt(), expected);
    QCOMPARE(settings.softwareOpenGL(), expected);
}

void TestDeviceFile::softwareOpenGlRead_data() {
    // The value is text, so that a row can also hold something that is not a number.
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("7") << "7" << 1;
    QTest::newRow("-3") << "-3" << 1;
    // Not a number: the default, not OpenGL ES.
    QTest::newRow("text") << "fast" << 1;
    // The key is present with nothing after the equals sign, which is a different case from a
    // missing key.
    QTest::newRow("empty") << "" << 1;
}

void TestDeviceFile::softwareOpenGlRead() {
    QFETCH(QString, written);
    QFETCH(int, expected);
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // QSettings keeps keys without a group under [General], so these lines are read as the plain
    // render keys. The second key is there too, so only the mode varies between rows.
    file.write(QString("[General]\nUSE_OPENGL=%1\nUSE_VIDEO_RGB=0\n").arg(written).toUtf8());
    file.close();
    QCOMPARE(DeviceSettings(m_file).softwareOpenGL(), expected);
}

// Only an exact 1 switches the setting on; 2 and -1 are stored as 0 instead of counting as true.
void TestDeviceFile::videoRgbStoredAndRead_data() {
    QTest::addColumn<int>("rgb");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("-1") << -1 << 0;
}

void TestDeviceFile::videoRgbStoredAndRead() {
    QFETCH(int, rgb);
    QFETCH(int, expected);
    {
        DeviceSettings settings(m_file);
        // No save() follows, so the value has to reach the file through the setter or the object's
        // end.
        settings.setVideoOpenGL(rgb);
        QCOMPARE(settings.videoOpenGL(), expected == 1);
    }
    QCOMPARE(stored(m_file, DeviceSettings::kUseVideoRgbKey).toInt(), expected);
}

void TestDeviceFile::indexOutsideTheListLeavesTheFileUntouched() {
    { DeviceSettings(m_file).save(); }
    // The snapshot comes after a first save, when the render defaults are already in the file;
    // otherwise adding them would change the bytes below.
    const QByteArray before = contentsOf(m_file);
    QVERIFY(!before.isEmpty());
    {
        DeviceSettings settings(m_file, devices({"Cam|cam"}), devices({"Mic|mic"}), devices({"Out|out"}));
        // With one entry in each list only index 0 is valid, so -1 and 1 are the nearest values on
        // either side.
        for (int outside : {-1, 1}) {
            settings.setFaceCamera(outside);
            settings.setMainCamera(outside);
            settings.setMic(outside);
            settings.setSpeaker(outside);
        }
        settings.save();
    }
    QCOMPARE(contentsOf(m_file), before);
}

void TestDeviceFile::savedChoiceIsTheUniqueId() {
    {
        DeviceSettings settings(m_file, devices({"Cam A|cam-a", "Cam B|cam-b"}),
                                devices({"Mic A|mic-a", "Mic B|mic-b"}), devices({"Out A|out-a"}));
        // The two camera choices use different indexes of one list, so swapped keys would show: 1
        // gives cam-b, 0 gives cam-a.
        settings.setFaceCamera(1);
        settings.setMainCamera(0);
        settings.setMic(1);
        settings.setSpeaker(0);
        settings.save();
    }
    QCOMPARE(stored(m_file, lastUsed(DeviceSettings::kFaceCameraKey)).toString(), QString("cam-b"));
    QCOMPARE(stored(m_file, lastUsed(DeviceSettings::kMainCameraKey)).toString(), QString("cam-a"));
    QCOMPARE(stored(m_file, lastUsed(DeviceSettings::kMicKey)).toString(), QString("mic-b"));
    QCOMPARE(stored(m_file, lastUsed(DeviceSettings::kSpeakerKey)).toString(), QString("out-a"));
}

void TestDeviceFile::laterObjectSeesAnEarlierSave() {
    const DeviceSettings::DeviceList cameras = devices({"Cam A|cam-a", "Cam B|cam-b", "Cam C|cam-c"});
    DeviceSettings earlier(m_file, cameras, {}, {});
    earlier.setFaceCamera(2);
    // The earlier object stays alive while the later one is built, so save() alone must make the
    // choice visible.
    earlier.save();
    DeviceSettings later(m_file, cameras, {}, {});
    // The stored id is turned back into a position in the given list: cam-c is at index 2.
    QCOMPARE(later.getFaceCamera(true), 2);
    // A file written elsewhere (by another process) is seen by an object made afterwards.
    {
        // The scope matters: QSettings writes its pending change at the latest when it is
        // destroyed, before the next object reads the file.
        QSettings other(m_file, QSettings::IniFormat);
        other.setValue(lastUsed(DeviceSettings::kFaceCameraKey), "cam-b");
    }
    QCOMPARE(DeviceSettings(m_file, cameras, {}, {}).getFaceCamera(true), 1);
}

int runDeviceFileTests(int argc, char** argv) {
    TestDeviceFile test;
    return execTestsThenEndSdks(&test, argc, argv);
}

#include "tst_devicefile.moc"
