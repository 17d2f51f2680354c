#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/clientservices.h"
#include "wapper/videoframe.h"
#include "wapper/zvmediawrappertimings.h"

class ZvMediaWrapperPrivate;

// The one object through which the windows use the media SDK: publishing the user's cameras and
// microphone and the teacher's extra video, local camera previews, volumes, speaker names and the speed
// test. Its signals deliver remote frames, results and stream ends sorted by stream slot, PCM,
// bandwidth, the speed result and device changes; every one is emitted on the GUI thread, in the order
// the SDK reported them. Created on first use (on the GUI thread) and owned by the client's services
// (ClientServices), which end its threads and destroy it before the application object goes.
class ZvMediaWrapper : public QObject {
    Q_OBJECT
public:
    // The services' one; null without them.
    static ZvMediaWrapper* instance();
    // Whether instance() has made it (and with it the media SDK) and it still exists.
    static bool isMade();
    // Ends its threads by `deadline` and stops listening to the SDK. What is asked of it afterwards is
    // dropped. False when a call did not finish: it was logged and let go, and still refers to this
    // object, which must then stay until the process ends.
    bool endBy(ClientServices::Clock::time_point deadline);
    ~ZvMediaWrapper() override;
    // The timings instance() makes the wrapper with; false (nothing changes) once it is made.
    static bool configure(const ZvMediaWrapperTimings& timings);
    // Nothing: asking for the instance is what starts the media SDK.
    void init() {}

    // Raw engine volumes, 0 to 255. The getters and the speaker names ask the sound server and may
    // wait for it: the GUI thread uses the request calls, whose answers come as signals. The setters
    // return at once; the volumes are set in order on a thread of their own.
    int getMicVolume();
    int getSoundVolume();
    void setMicVolume(int volume);
    void setSoundVolume(int volume);
    // Answered by volumesRead / soundListRead.
    void requestVolumes();
    void requestSoundListName();
    // The result arrives as speedResult, which also reports (as 0 and 0) the end of every test the
    // engine runs by itself.
    void startSpeed();
    // The same test; `done` runs on the GUI thread with its result alone (loss percent and delay in
    // ms), not once `receiver` is gone. A test under way is joined; the end of a test the engine ran
    // by itself and finished before the call is not heard.
    void startSpeed(QObject* receiver, std::function<void(int loss, int time)> done);
    QStringList getSoundListName();

    // While on (the classroom sets it for its life), a remote stream whose frames would come as
    // otherVideoFrame or calssteaFaceFrame, which no window shows, is played without its video: the
    // engine drops it before the decoder, its sound plays on. Also a stream that a newer one of its
    // kind pushed out of its slot. Off (the default), every played stream is decoded.
    void decodeShownSlotsOnly(bool on);

    ZvMediaWrapperPrivate* privatePart() const { return d; }

public slots:
    // Publishes the own cameras and microphone, one stream after the result of the one before;
    // publishFinished follows the last. A stop (or a new start) cancels what is still to come.
    void startPublish();
    // Stops the own publishes; publishStopped follows once the SDK has ended them (bounded).
    void stopPublish();
    // Teacher only: the extra video stream, published once.
    void startVideoPublish();
    void stopVideoPublish();
    // One I420 frame for the extra video stream; dropped while it is not published.
    void setYuvData(QByteArray data, int width, int height);
    // PCM into the SDK's audio mix.
    void setPcmData(QByteArray data, int channels, int sampleRate, int bitsPerSample);
    // The preview's id, or an empty text for an index outside the camera list.
    QString startLocaleCamera(int index, int w, int h, int fps);
    // localCameraStopped follows once the SDK has ended it (bounded).
    void stopLocalCamera(QString id);

signals:
    void teacherFaceFrame(VideoFrame frame);
    void teacherMainFrame(VideoFrame frame);
    void studentFaceFrame(VideoFrame frame);
    void studentMainFrame(VideoFrame frame);
    void calssteaFaceFrame(VideoFrame frame);
    void videoFrame(VideoFrame frame);
    void teacherFaceResult(bool success, QString error, int errorCode);
    void teacherMainResult(bool success, QString error, int errorCode);
    void studentFaceResult(bool success, QString error, int errorCode);
    void studentMainResult(bool success, QString error, int errorCode);
    void classteaFaceResult(bool success, QString error, int errorCode);
    void videoResult(bool success, QString error, int errorCode);
    void otherVideoFrame(QString streamName, VideoFrame frame);
    void otherVideoResult(QString streamName, bool success, QString error, int errorCode);
    void teacherFaceDestroy();
    void teacherMainDestroy();
    void studentFaceDestroy();
    void studentMainDestroy();
    void classteaFaceDestory();
    void videoDestroy();
    void otherVideoDestroy(QString streamName);
    void outLocalPcm(QByteArray data, int channel, int sample_rate_hz);
    void outRemotePcm(QByteArray data, int channel, int sample_rate_hz);
    void bandWidthChanged(long send, long recv);
    void speedResult(int loss, int time);
    void usedMicChanged(bool isInsert);
    void usedSpeakerChanged(bool isInsert);
    void usedCameraChanged(bool isInsert);
    void publishFinished();
    void publishStopped();
    void localCameraStopped(QString id);
    void volumesRead(int micVolume, int soundVolume);
    void soundListRead(QStringList names);

private:
    // It asks whether a signal has receivers before it hands data over for it.
    friend class ZvMediaWrapperPrivate;
    explicit ZvMediaWrapper(const ZvMediaWrapperTimings& timings);

    ZvMediaWrapperPrivate* const d;
};
