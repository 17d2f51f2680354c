// The choice rule and the own-brand tests over lists the test builds: only the lists and the file
// decide.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "settingstests.h"

namespace {

enum Role { FaceCamera, MainCamera, Mic, Speaker };

// There is no default case, so a compiler can warn about a role added without a key; the empty
// string is reached just for values outside the enum.
const char* keyOf(Role role) {
    switch (role) {
        case FaceCamera:
            return DeviceSettings::kFaceCameraKey;
        case MainCamera:
            return DeviceSettings::kMainCameraKey;
        case Mic:
            return DeviceSettings::kMicKey;
        case Speaker:
            return DeviceSettings::kSpeakerKey;
    }
    return "";
}

// Own-brand camera ids: a face camera (first vendor, first product) and a main camera.
const QString kFaceId = "usb-vid_0817&pid_0722-face";
// Differs from kFaceId in both the vendor and the product part, so a list can hold two own-brand
// face cameras with distinct ids.
const QString kOtherFaceId = "usb-vid_038f&pid_6001-face";
const QString kMainId = "usb-vid_0ac8&pid_1130-main";

}  // namespace

// The device lists are passed to the DeviceSettings constructor, so no hardware is asked. A choice
// then depends on three inputs: the list, the id saved in m_file and the flag that says whether
// the saved id is used.
class TestDeviceChoice : public QObject {
    Q_OBJECT
private slots:
    void init();
    void choiceRule_data();
    void choiceRule();
    void choiceWithoutSavedIdIgnoresTheFile();
    void noCameraHasNoOwnBrandDevice();
    void ownBrandFlagFromTheCameras_data();
    void ownBrandFlagFromTheCameras();
    void cameraOwnBrandTests_data();
    void cameraOwnBrandTests();
    void audioOwnBrandTestsByName();
    void listsAreTheNamesInListOrder();
    void micUuidIsTheChosenMicrophones();

private:
    QString m_file;
    // The folder is deleted together with this pointer's object, so m_file is valid just until the
    // next init() or the end of the class.
    QScopedPointer<QTemporaryDir> m_folder;
};

// Runs before every data row as well, so an id saved by one row is not seen by the next. The file
// itself is not created here, which is the case of nothing saved.
void TestDeviceChoice::init() {
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    m_file = m_folder->filePath("device.ini");
}

// The rows describe one order of precedence: an empty list gives -1, then a device whose id equals
// the saved one wins, then the last own-brand device, and at last index 0.
void TestDeviceChoice::choiceRule_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QVariant>("saved");  // invalid: no key in the file
    QTest::addColumn<int>("expected");

    const QStringList plainCameras = {"Cam A|cam-a", "Cam B|cam-b", "Cam C|cam-c"};
    QTest::newRow("no camera") << int(FaceCamera) << QStringList() << QVariant("cam-a") << -1;
    QTest::newRow("no microphone") << int(Mic) << QStringList() << QVariant() << -1;
    // The saved id matches nothing, so the own-brand cameras at 1 and 3 compete and the later one,
    // 3, is taken.
    QTest::newRow("saved face camera unplugged, own-brand face cameras at 1 and 3")
        << int(FaceCamera) << QStringList{"Cam A|cam-a", "Face 1|" + kFaceId, "Cam B|cam-b", "Face 2|" + kOtherFaceId}
        << QVariant("cam-gone") << 3;
    for (Role role : {FaceCamera, MainCamera}) {
        QTest::addRow("nothing saved, no own brand: %s", keyOf(role)) << int(role) << plainCameras << QVariant() << 0;
    }
    QTest::newRow("nothing saved, no own brand: mic")
        << int(Mic) << QStringList{"Mic A|mic-a", "Mic B|mic-b"} << QVariant() << 0;
    QTest::newRow("nothing saved, no own brand: speaker")
        << int(Speaker) << QStringList{"Out A|out-a", "Out B|out-b"} << QVariant() << 0;
    QTest::newRow("saved camera present") << int(MainCamera) << plainCameras << QVariant("cam-b") << 1;
    QTest::newRow("saved id wins over an own-brand device")
        << int(FaceCamera) << QStringList{"Cam A|cam-a", "Face|" + kFaceId} << QVariant("cam-a") << 0;
    // "CAM-B" does not match "cam-b" at index 1. There is no own-brand camera either, so the
    // choice falls back to 0.
    QTest::newRow("saved id compared case-sensitively")
        << int(FaceCamera) << QStringList{"Cam A|cam-a", "Cam B|cam-b"} << QVariant("CAM-B") << 0;
    // The saved text equals the name of the device at 1 but not its id "mic-b", so it counts as no
    // match and 0 is chosen.
    QTest::newRow("saved id is not a name")
        << int(Mic) << QStringList{"Mic A|mic-a", "Mic B|mic-b"} << QVariant("Mic B") << 0;
    // An empty id is compared like any other and finds the microphone without an id at 2, before
    // the fallback to 0 applies.
    QTest::newRow("empty saved id matches an empty id")
        << int(Mic) << QStringList{"Mic A|mic-a", "Mic B|mic-b", "Mic C|"} << QVariant("") << 2;
    QTest::newRow("missing key reads as an empty id")
        << int(Speaker) << QStringList{"Out A|out-a", "Out B|"} << QVariant() << 1;
    // The two camera roles have separate own-brand tests: the face camera at 2 comes later but
    // does not count for the main role.
    QTest::newRow("main camera: own-brand main, not face")
        << int(MainCamera) << QStringList{"Cam A|cam-a", "Main|" + kMainId, "Face|" + kFaceId} << QVariant() << 1;
    QTest::newRow("face camera: own-brand face, not main")
        << int(FaceCamera) << QStringList{"Face|" + kFaceId, "Main|" + kMainId, "Cam A|cam-a"} << QVariant() << 0;
    // Names are compared without regard to case, so 0 and 2 both qualify and the later one wins.
    // The id "gone" matches no device.
    QTest::newRow("own-brand microphone by name, last one wins")
        << int(Mic) << QStringList{"Orvane Mic|m1", "USB Mic|m2", "orvane desk|m3", "Other|m4"} << QVariant("gone")
        << 2;
    QTest::newRow("own-brand speaker by name")
        << int(Speaker) << QStringList{"Out A|out-a", "ORVANE Speaker|out-o"} << QVariant() << 1;
}

void TestDeviceChoice::choiceRule() {
    QFETCH(int, role);
    QFETCH(QStringList, list);
    QFETCH(QVariant, saved);
    QFETCH(int, expected);
    // An invalid value leaves the key out of the file, which differs from storing an empty string.
    if (saved.isValid()) {
        QSettings file(m_file, QSettings::IniFormat);
        // The settings object goes out of scope at the end of this block, which writes the file
        // before DeviceSettings reads it.
        file.setValue(QString("%1/%2").arg(DeviceSettings::kLastUsedGroup, keyOf(Role(role))), saved);
    }
    const bool cameras = role == FaceCamera || role == MainCamera;
    // Just the list of the tested role is filled, so an index cannot come from the devices of
    // another kind.
    DeviceSettings settings(m_file, cameras ? devices(list) : DeviceSettings::DeviceList(),
                            role == Mic ? devices(list) : DeviceSettings::DeviceList(),
                            role == Speaker ? devices(list) : DeviceSettings::DeviceList());
    // -2 is neither an index nor the -1 for an empty list, so a role without a case below cannot
    // pass by accident.
    int chosen = -2;
    switch (Role(role)) {
        case FaceCamera:
            chosen = settings.getFaceCamera(true);
            break;
        case MainCamera:
            chosen = settings.getMainCamera(true);
            break;
        case Mic:
            chosen = settings.getMic(true);
            break;
        case Speaker:
            chosen = settings.getSpeaker(true);
            break;
    }
    QCOMPARE(chosen, expected);
}

void TestDeviceChoice::choiceWithoutSavedIdIgnoresTheFile() {
    {
        QSettings file(m_file, QSettings::IniFormat);
        file.setValue(QString("%1/%2").arg(DeviceSettings::kLastUsedGroup, DeviceSettings::kMicKey), "mic-b");
    }
    // Each rule points to another index here: the saved id to 1, the own-brand name to 2 and the
    // empty id to 3.
    DeviceSettings settings(m_file, {}, devices({"Mic A|mic-a", "Mic B|mic-b", "Orvane|mic-o", "Mic D|"}), {});
    QCOMPARE(settings.getMic(true), 1);
    // Not using the saved id is the same as an empty saved id.
    QCOMPARE(settings.getMic(false), 3);
}

void TestDeviceChoice::noCameraHasNoOwnBrandDevice() {
    // The microphone and the speaker both have own-brand names, yet the flag stays false because
    // it is taken from the cameras alone.
    DeviceSettings settings(m_file, {}, devices({"Orvane Mic|m"}), devices({"Orvane Speaker|s"}));
    QCOMPARE(settings.getFaceCamera(true), -1);
    QCOMPARE(settings.getMainCamera(true), -1);
    QVERIFY(!settings.hanOrvaneDevice());
}

void TestDeviceChoice::ownBrandFlagFromTheCameras_data() {
    QTest::addColumn<QStringList>("cameras");
    QTest::addColumn<bool>("expected");
    QTest::newRow("plain cameras") << QStringList{"Cam A|cam-a", "Cam B|cam-b"} << false;
    QTest::newRow("a face camera") << QStringList{"Cam A|cam-a", "Face|" + kFaceId} << true;
    QTest::newRow("a main camera") << QStringList{"Main|" + kMainId} << true;
    // Cameras are recognised by their id; unlike for microphones and speakers, a brand in the name
    // does not count.
    QTest::newRow("own-brand name only") << QStringList{"Orvane camera|cam-a"} << false;
}

void TestDeviceChoice::ownBrandFlagFromTheCameras() {
    QFETCH(QStringList, cameras);
    QFETCH(bool, expected);
    DeviceSettings settings(m_file, devices(cameras), {}, {});
    QCOMPARE(settings.hanOrvaneDevice(), expected);
}

void TestDeviceChoice::cameraOwnBrandTests_data() {
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("face");
    QTest::addColumn<bool>("main");
    // The id is in capitals and has other text around the two parts, so the test must ignore case
    // and search inside the string.
    QTest::newRow("first face vendor, third face product, in capitals")
        << "USB\\VID_0817&PID_6001&MI_00\\7&1A2B" << true << false;
    QTest::newRow("second face vendor, second face product") << "vid_038f:pid_0303" << true << false;
    // Vendor and product have to belong to the same kind. A face vendor with a main product is
    // neither, and the next row shows the reverse.
    QTest::newRow("face vendor with a main product") << "usb-vid_0817&pid_5348" << false << false;
    QTest::newRow("main vendor with a face product") << "usb-vid_1817&pid_0722" << false << false;
    QTest::newRow("main vendor and product") << "usb-VID_0AC8&PID_0123" << false << true;
    // There is no "usb-" in front and a blank between the parts, so neither a fixed prefix nor a
    // fixed separator may be required.
    QTest::newRow("second main vendor, third main product") << "vid_1817 pid_1130" << false << true;
    QTest::newRow("vendor only") << "usb-vid_0817" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestDeviceChoice::cameraOwnBrandTests() {
    QFETCH(QString, uuid);
    QFETCH(bool, face);
    QFETCH(bool, main);
    // Both tests run on every id, so a match for one kind also has to be a refusal by the other.
    QCOMPARE(DeviceSettings::isOrvaneFace(uuid), face);
    QCOMPARE(DeviceSettings::isOrvaneMain(uuid), main);
}

void TestDeviceChoice::audioOwnBrandTestsByName() {
    DeviceSettings settings(m_file, {}, devices({"Orvane Mic|usb-mic-1", "USB Mic|orvane-mic-2"}),
                            devices({"Speakers|orvane-out", "My ORVANE speaker|out-2"}));
    QVERIFY(settings.isOrvaneMic(0));
    QVERIFY(!settings.isOrvaneMic(1));  // "orvane" only in its id
    QVERIFY(!settings.isOrvaneSpeaker(0));
    QVERIFY(settings.isOrvaneSpeaker(1));
    // Below the range, exactly the list size of 2 and far beyond it: each must give false and not
    // read past the list. This matters because a choice can be -1.
    for (int outside : {-1, 2, 100}) {
        QVERIFY(!settings.isOrvaneMic(outside));
        QVERIFY(!settings.isOrvaneSpeaker(outside));
    }
}

void TestDeviceChoice::listsAreTheNamesInListOrder() {
    DeviceSettings settings(m_file, devices({"Cam B|b", "Cam A|a"}), devices({QString::fromUtf8("麦克风|m")}),
                            devices({"Out|o", "Out|p"}));
    QCOMPARE(settings.getCameraList(), QStringList({"Cam B", "Cam A"}));
    QCOMPARE(settings.getMicList(), QStringList({QString::fromUtf8("麦克风")}));
    // Equal names are kept as two entries, since the position in this list serves as the device
    // index. Merging or sorting them would shift the later indexes.
    QCOMPARE(settings.getSpeakerList(), QStringList({"Out", "Out"}));
}

void TestDeviceChoice::micUuidIsTheChosenMicrophones() {
    DeviceSettings settings(m_file, {}, devices({"Mic A|mic-a", "Orvane Mic|mic-o", "Mic C|mic-c"}), {});
    // Nothing is saved, so the own-brand microphone at 1 is chosen. setMic(2) then changes the
    // answer at once, without a call to save().
    QCOMPARE(settings.getMicUuid(), QString("mic-o"));
    settings.setMic(2);
    QCOMPARE(settings.getMicUuid(), QString("mic-c"));
    // With no microphone the index is -1, and the id must come back empty instead of being looked
    // up with that index.
    DeviceSettings none(m_file, {}, {}, {});
    QCOMPARE(none.getMic(true), -1);
    QCOMPARE(none.getMicUuid(), QString());
}

int runDeviceChoiceTests(int argc, char** argv) {
    TestDeviceChoice test;
    return execTestsThenEndSdks(&test, argc, argv);
}

#include "tst_devicechoice.moc"
