#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "zvdeviceinfo.h"

// The per-machine device file "device.ini": the two render settings that main reads before the
// application object exists, the last camera, microphone and speaker the user chose, and the rule
// that turns the saved choice and the attached devices into a list index. Also starts and stops the
// media SDK's microphone and speaker tests for the device dialogs.
//
// Each user makes its own short-lived object (GUI thread only); several may be open on one file.
// The device lists are a snapshot taken at construction.
class DeviceSettings {
public:
    using DeviceList = std::vector<zuva::ZvDeviceInfo>;

    // Keys of the file.
    static constexpr const char* kUseOpenGlKey = "USE_OPENGL";
    static constexpr const char* kUseVideoRgbKey = "USE_VIDEO_RGB";
    static constexpr const char* kLastUsedGroup = "last_used_device";
    static constexpr const char* kFaceCameraKey = "cameraFace";
    static constexpr const char* kMainCameraKey = "cameraMain";
    static constexpr const char* kMicKey = "mic";
    static constexpr const char* kSpeakerKey = "speaker";
    // The speaker test's sounds, below the application folder.
    static constexpr const char* kSoundFile = "/config/sound.raw";
    static constexpr const char* kMuteFile = "/config/mute.raw";
    // The speaker test's sound (`kSoundFile` or `kMuteFile`): the data folder's copy when it has one
    // (a test folder), else the one shipped beside the program, which a profile folder lacks.
    static QString testSoundPath(const char* file = kSoundFile);

    // An empty path opens "device.ini" in the application folder and takes the media SDK's device
    // lists; any other path opens that file and leaves the lists empty (main's use).
    explicit DeviceSettings(const QString& path);
    // "device.ini" in the application folder.
    static QString defaultPath();
    // Over the given lists instead of the media SDK's; the file as above.
    DeviceSettings(const QString& path, DeviceList cameras, DeviceList mics, DeviceList speakers);
    // Stops the media SDK's microphone and speaker tests that this object started last.
    ~DeviceSettings();
    DeviceSettings(const DeviceSettings&) = delete;
    DeviceSettings& operator=(const DeviceSettings&) = delete;

    QStringList getCameraList() const;
    QStringList getMicList() const;
    QStringList getSpeakerList() const;
    // Whether one of the cameras is an own-brand face or main camera.
    bool hanOrvaneDevice() const;

    // The device to use: the saved one when attached, else the last own-brand device, else 0;
    // -1 only for an empty list.
    int getMic(bool useSaved);
    int getSpeaker(bool useSaved);
    int getFaceCamera(bool useSaved);
    int getMainCamera(bool useSaved);
    // The unique id of the microphone getMic(true) chooses; empty without microphones.
    QString getMicUuid();

    // Save the device's unique id; an index outside the list does nothing. setSpeaker also makes
    // the chosen speaker the system's default output.
    void setFaceCamera(int index);
    void setMainCamera(int index);
    void setMic(int index);
    void setSpeaker(int index);
    // Makes the chosen speaker the system's default output; nothing without speakers.
    void setDefaultSound();
    // Writes the file now instead of at the settings object's own deferred write.
    void save();

    // Own-brand tests: camera unique ids by vendor and product, microphones and speakers by name.
    static bool isOrvaneFace(const QString& uuid);
    static bool isOrvaneMain(const QString& uuid);
    bool isOrvaneMic(int index) const;
    bool isOrvaneSpeaker(int index) const;

    // Render settings: 0 OpenGL ES, 2 software OpenGL, 1 neither (every other value is stored as 1).
    void setSoftwareOpenGL(int mode);
    int softwareOpenGL() const;
    // Whether video views render RGB frames (only 1 is stored as on).
    void setVideoOpenGL(int rgb);
    bool videoOpenGL() const;

    // Device tests (process-wide in the media SDK). An object that goes stops the tests it started
    // last, not those another object started since. startMic stops the running microphone test
    // first, always; false for an index outside the list, else whether the device opened.
    bool startMic(int index);
    void stopMic();
    // Plays the mute or the sound file on the speaker; a failed start stops the speaker test again.
    bool testAudio(int index, bool mute);
    // Plays the given file on the speaker.
    bool playTestAudio(int index, const QString& file);
    void stopPlayAudio();

private:
    static QString fileFor(const QString& path);
    void findOwnBrandCamera();
    // The choice rule over one list and role.
    int choose(const DeviceList& list, const char* key, bool useSaved, const std::function<bool(int)>& ownBrand);
    void saveChoice(const DeviceList& list, int index, const char* key);
    void makeDefaultOutput(int speaker);
    bool startSoundTest(int index, const QString& file, bool stopOnFailure);

    QSettings m_settings;
    DeviceList m_cameras;
    DeviceList m_mics;
    DeviceList m_speakers;
    bool m_hasOrvaneDevice = false;
};
