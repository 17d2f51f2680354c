/*
 * Keeps the render settings and the last chosen devices in one ini file and turns a saved choice
 * into an index of the attached devices. The four device getters go through choose and the four
 * device setters through saveChoice, so the file holds unique ids while callers work with list
 * positions. Microphone and speaker tests run in the process-wide media SDK instead, guarded by
 * atomics in this namespace: one flag tells whether a test was ever started, and one owner per
 * kind tells which object started the last one. Starting a test sets its owner, stopping clears
 * it, and the destructor stops only what its own object still owns.
 */
#include "settings/devicesettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <atomic>
#include <utility>

#include "common/moption.h"
#include "zvmediasdk.h"

namespace {

// The leading slash is needed because the name is appended directly to the folder path.
const char kDeviceFileName[] = "/device.ini";

// Vendor and product parts of the own-brand cameras' unique ids; any vendor of a kind goes with any
// product of the same kind.
const QStringList kFaceVendors = {"vid_0817", "vid_038F"};
const QStringList kFaceProducts = {"pid_0722", "pid_0303", "pid_6001"};
const QStringList kMainVendors = {"vid_0AC8", "vid_1817"};
const QStringList kMainProducts = {"pid_0123", "pid_5348", "pid_1130"};
// Own-brand microphones and speakers carry the maker's name.
const char kOwnBrandName[] = "orvane";

// These numbers are the values stored under USE_OPENGL, so renumbering them changes the meaning of
// existing files.
enum SoftwareOpenGlMode { OpenGlEs = 0, NoOpenGlAttribute = 1, SoftwareOpenGl = 2 };

// Case is ignored, so "VID_0817" matches "vid_0817". An empty list of parts matches nothing.
bool containsAny(const QString& text, const QStringList& parts) {
    for (const QString& part : parts) {
        if (text.contains(part, Qt::CaseInsensitive)) return true;
    }
    return false;
}

QString nameOf(const zuva::ZvDeviceInfo& device) { return QString::fromStdString(device.deviceName()); }

QString uuidOf(const zuva::ZvDeviceInfo& device) { return QString::fromStdString(device.deviceUuid()); }

// Keeps the order of the list, so a row in a combo box filled from the names is also the index
// that the setters and tests expect.
QStringList namesOf(const DeviceSettings::DeviceList& list) {
    QStringList names;
    for (const zuva::ZvDeviceInfo& device : list) names << nameOf(device);
    return names;
}

// Also catches the -1 that choose returns for an empty list, so a chosen index can be passed on
// without a separate test.
bool isWithin(const DeviceSettings::DeviceList& list, int index) { return index >= 0 && size_t(index) < list.size(); }

// Device tests run in the media SDK, and only DeviceSettings starts them. Until one has been started
// there is nothing to stop, and asking the SDK would build and start it (as main's object would,
// in a second start that only hands over to the running instance).
std::atomic<bool> g_deviceTestStarted{false};

// Raises the flag before the SDK is fetched. From then on sdkForStop returns the instance instead
// of null, even when the test itself fails to start.
zuva::ZvMediaSdk* sdkForTests() {
    g_deviceTestStarted = true;
    return zuva::ZvMediaSdk::getInstance();
}

// The SDK when a device test may be running; null when none ever was.
zuva::ZvMediaSdk* sdkForStop() { return g_deviceTestStarted ? zuva::ZvMediaSdk::getInstance() : nullptr; }

// The object that started the running test of each kind: only it stops that test when it goes. A
// short-lived object (one made to read a choice) would otherwise end a test another one runs.
std::atomic<const DeviceSettings*> g_micTestOwner{nullptr};
std::atomic<const DeviceSettings*> g_soundTestOwner{nullptr};

// Clears the owner only if it is still `self`, in one atomic step, so an owner set meanwhile by
// another object stays. The local copy is needed because a failed exchange writes the current
// owner into `expected`.
bool isOwnerLetGo(std::atomic<const DeviceSettings*>& owner, const DeviceSettings* self) {
    const DeviceSettings* expected = self;
    return owner.compare_exchange_strong(expected, nullptr);
}

}  // namespace

QString DeviceSettings::testSoundPath(const char* file) {
    const QString inDataFolder = getDataPath() + file;
    if (QFileInfo::exists(inDataFolder)) return inDataFolder;
    return QCoreApplication::applicationDirPath() + file;
}

QString DeviceSettings::defaultPath() { return getDataPath() + kDeviceFileName; }

QString DeviceSettings::fileFor(const QString& path) {
    if (!path.isEmpty()) return path;
    const QString file = defaultPath();
    qDebug() << "device settings file:" << file;
    return file;
}

// The delegated constructor opens the file and fills in defaults over empty lists. Only an empty
// path then asks the SDK for devices, and the own-brand search has to run again over the real
// cameras.
DeviceSettings::DeviceSettings(const QString& path) : DeviceSettings(path, {}, {}, {}) {
    if (!path.isEmpty()) return;
    m_cameras = zuva::ZvMediaSdk::getCameraList();
    m_mics = zuva::ZvMediaSdk::getMicList();
    m_speakers = zuva::ZvMediaSdk::getSoundList();
    findOwnBrandCamera();
}

DeviceSettings::DeviceSettings(const QString& path, DeviceList cameras, DeviceList mics, DeviceList speakers)
    : m_settings(fileFor(path), QSettings::IniFormat),
      m_cameras(std::move(cameras)),
      m_mics(std::move(mics)),
      m_speakers(std::move(speakers)) {
    // Defaults are written only for absent keys, so an earlier choice survives. This happens for
    // every path, including a file opened only to read the render settings.
    if (!m_settings.contains(kUseOpenGlKey)) m_settings.setValue(kUseOpenGlKey, int(NoOpenGlAttribute));
    if (!m_settings.contains(kUseVideoRgbKey)) m_settings.setValue(kUseVideoRgbKey, 0);
    findOwnBrandCamera();
}

// If one object starts a microphone test and a second starts another, the second is the owner:
// destroying the first leaves the test running, destroying the second ends it.
DeviceSettings::~DeviceSettings() {
    zuva::ZvMediaSdk* sdk = sdkForStop();
    if (!sdk) return;
    if (isOwnerLetGo(g_micTestOwner, this)) sdk->stopMicTest();
    if (isOwnerLetGo(g_soundTestOwner, this)) sdk->stopSoundTest();
}

void DeviceSettings::findOwnBrandCamera() {
    m_hasOrvaneDevice = false;
    for (const zuva::ZvDeviceInfo& camera : m_cameras) {
        const QString uuid = uuidOf(camera);
        if (isOrvaneFace(uuid) || isOrvaneMain(uuid)) {
            m_hasOrvaneDevice = true;
            return;
        }
    }
}

QStringList DeviceSettings::getCameraList() const { return namesOf(m_cameras); }

QStringList DeviceSettings::getMicList() const { return namesOf(m_mics); }

QStringList DeviceSettings::getSpeakerList() const { return namesOf(m_speakers); }

bool DeviceSettings::hanOrvaneDevice() const { return m_hasOrvaneDevice; }

// Looks for the saved unique id and remembers own-brand devices on the way. With own-brand devices
// at 0 and 2 and the saved one at 1, the result is 1; if the saved one is not attached, it is 2,
// the last own-brand index; with no own-brand device either, it is 0.
int DeviceSettings::choose(const DeviceList& list, const char* key, bool useSaved,
                           const std::function<bool(int)>& ownBrand) {
    if (list.empty()) return -1;
    QString saved;
    if (useSaved) {
        m_settings.beginGroup(kLastUsedGroup);
        saved = m_settings.value(key).toString();
        // The group must be closed again, or the render keys used later would be looked up inside
        // it.
        m_settings.endGroup();
    }
    int lastOwnBrand = -1;
    for (int index = 0; size_t(index) < list.size(); ++index) {
        if (uuidOf(list[size_t(index)]) == saved) return index;
        if (ownBrand(index)) lastOwnBrand = index;
    }
    return lastOwnBrand >= 0 ? lastOwnBrand : 0;
}

int DeviceSettings::getMic(bool useSaved) {
    return choose(m_mics, kMicKey, useSaved, [this](int index) { return isOrvaneMic(index); });
}

int DeviceSettings::getSpeaker(bool useSaved) {
    return choose(m_speakers, kSpeakerKey, useSaved, [this](int index) { return isOrvaneSpeaker(index); });
}

int DeviceSettings::getFaceCamera(bool useSaved) {
    return choose(m_cameras, kFaceCameraKey, useSaved,
                  [this](int index) { return isOrvaneFace(uuidOf(m_cameras[size_t(index)])); });
}

int DeviceSettings::getMainCamera(bool useSaved) {
    return choose(m_cameras, kMainCameraKey, useSaved,
                  [this](int index) { return isOrvaneMain(uuidOf(m_cameras[size_t(index)])); });
}

QString DeviceSettings::getMicUuid() {
    const int index = getMic(true);
    if (index < 0) return QString();
    const zuva::ZvDeviceInfo& mic = m_mics[size_t(index)];
    qDebug() << "microphone in use:" << nameOf(mic);
    return uuidOf(mic);
}

void DeviceSettings::saveChoice(const DeviceList& list, int index, const char* key) {
    if (!isWithin(list, index)) return;
    m_settings.beginGroup(kLastUsedGroup);
    m_settings.setValue(key, uuidOf(list[size_t(index)]));
    m_settings.endGroup();
}

void DeviceSettings::setFaceCamera(int index) { saveChoice(m_cameras, index, kFaceCameraKey); }

void DeviceSettings::setMainCamera(int index) { saveChoice(m_cameras, index, kMainCameraKey); }

void DeviceSettings::setMic(int index) { saveChoice(m_mics, index, kMicKey); }

void DeviceSettings::setSpeaker(int index) {
    qDebug() << "setSpeaker" << index << "of" << m_speakers.size();
    // Checked here as well as in saveChoice: without it a bad index would save nothing but still
    // make the previously saved speaker the default output.
    if (!isWithin(m_speakers, index)) return;
    saveChoice(m_speakers, index, kSpeakerKey);
    // Goes through the choice rule again, which now finds the id just saved.
    makeDefaultOutput(getSpeaker(true));
}

void DeviceSettings::setDefaultSound() { makeDefaultOutput(getSpeaker(true)); }

void DeviceSettings::makeDefaultOutput(int speaker) {
    if (!isWithin(m_speakers, speaker)) return;
    zuva::ZvDeviceInfo::setDefaultSound(m_speakers[size_t(speaker)]);
}

void DeviceSettings::save() { m_settings.sync(); }

// Vendor and product must be of the same kind: an id with "vid_0817" and "pid_0303" is a face
// camera, while "vid_0817" with "pid_5348" is neither face nor main.
bool DeviceSettings::isOrvaneFace(const QString& uuid) {
    return containsAny(uuid, kFaceVendors) && containsAny(uuid, kFaceProducts);
}

bool DeviceSettings::isOrvaneMain(const QString& uuid) {
    return containsAny(uuid, kMainVendors) && containsAny(uuid, kMainProducts);
}

bool DeviceSettings::isOrvaneMic(int index) const {
    return isWithin(m_mics, index) && nameOf(m_mics[size_t(index)]).contains(kOwnBrandName, Qt::CaseInsensitive);
}

bool DeviceSettings::isOrvaneSpeaker(int index) const {
    return isWithin(m_speakers, index) &&
           nameOf(m_speakers[size_t(index)]).contains(kOwnBrandName, Qt::CaseInsensitive);
}

void DeviceSettings::setSoftwareOpenGL(int mode) {
    // A mode such as 5 is stored as 1, so the file never gets an unknown number from here.
    const int stored = (mode == OpenGlEs || mode == SoftwareOpenGl) ? mode : int(NoOpenGlAttribute);
    m_settings.setValue(kUseOpenGlKey, stored);
}

int DeviceSettings::softwareOpenGL() const {
    // Text that is no number reads as the default, not as OpenGL ES.
    bool ok = false;
    const int mode = m_settings.value(kUseOpenGlKey).toInt(&ok);
    return ok && (mode == OpenGlEs || mode == SoftwareOpenGl) ? mode : int(NoOpenGlAttribute);
}

void DeviceSettings::setVideoOpenGL(int rgb) { m_settings.setValue(kUseVideoRgbKey, rgb == 1 ? 1 : 0); }

bool DeviceSettings::videoOpenGL() const {
    bool ok = false;
    const int rgb = m_settings.value(kUseVideoRgbKey).toInt(&ok);
    return ok && rgb == 1;
}

bool DeviceSettings::startMic(int index) {
    // Stopping comes before the index check, so an index outside the list still ends the running
    // test. It also clears the owner, which is why the owner is set only afterwards.
    stopMic();
    if (!isWithin(m_mics, index)) return false;
    g_micTestOwner = this;
    return sdkForTests()->startMicTest(m_mics[size_t(index)]);
}

// Stops the test whichever object started it, unlike the destructor.
void DeviceSettings::stopMic() {
    g_micTestOwner = nullptr;
    if (zuva::ZvMediaSdk* sdk = sdkForStop()) sdk->stopMicTest();
}

bool DeviceSettings::testAudio(int index, bool mute) {
    return startSoundTest(index, testSoundPath(mute ? kMuteFile : kSoundFile), true);
}

bool DeviceSettings::playTestAudio(int index, const QString& file) { return startSoundTest(index, file, false); }

bool DeviceSettings::startSoundTest(int index, const QString& file, bool stopOnFailure) {
    // Unlike startMic, a bad index returns before anything is stopped, so a sound already playing
    // goes on.
    if (!isWithin(m_speakers, index)) return false;
    zuva::ZvMediaSdk* sdk = sdkForTests();
    sdk->stopSoundTest();
    // Ownership is taken before the start and kept when it fails, so the destructor still sends a
    // stop for a failed playTestAudio, which does not stop by itself.
    g_soundTestOwner = this;
    const bool started = sdk->startSoundTest(m_speakers[size_t(index)], file.toUtf8().toStdString());
    if (!started && stopOnFailure) sdk->stopSoundTest();
    return started;
}

void DeviceSettings::stopPlayAudio() {
    g_soundTestOwner = nullptr;
    if (zuva::ZvMediaSdk* sdk = sdkForStop()) sdk->stopSoundTest();
}
