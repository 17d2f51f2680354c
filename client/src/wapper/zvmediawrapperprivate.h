#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "wapper/latestframemailbox.h"
#include "wapper/serialworker.h"
#include "wapper/threadhandover.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvmediawrapperlog.h"
#include "wapper/zvmediawrapperpoll.h"
#include "wapper/zvmediawrapperslots.h"
#include "wapper/zvmediawrappertimings.h"
#include "zvmedialistener.h"
#include "zvmediaprofile.h"

class ZvMediaWrapper;

// The media bridge's work and the client's one listener of the media SDK: starts the SDK, writes the
// run's media logs, sorts announced streams into the stream slots and plays them, publishes the own
// streams and previews, and turns every SDK event into the facade's signal of its slot. SDK callbacks
// only copy what they were given and hand it to the GUI thread, where the slot is looked up and the
// signal emitted, so receivers see events in the order the SDK reported them. Frames and PCM are the
// exception to the queue: each stream has a latest-frame mailbox and PCM a bounded ring, so a stalled
// GUI thread holds at most one frame per stream and a second of PCM, never a growing backlog.
class ZvMediaWrapperPrivate : public QObject, public zuva::ZvMediaListener {
    Q_OBJECT
public:
    using Timings = ZvMediaWrapperTimings;

    ZvMediaWrapperPrivate(ZvMediaWrapper* facade, const Timings& timings);
    const Timings& timings() const { return m_timings; }
    // Before the media SDK's shut-down: runs the device and publish calls queued so far, joins their
    // threads, and stops listening to the SDK. Later calls to the SDK through them are dropped. By
    // `deadline`, what has not finished is logged and let go (a sound server that does not answer):
    // false then, and the calls let go still refer to this object.
    bool shutDown(SerialWorker::Clock::time_point deadline = SerialWorker::Clock::time_point::max());

    // Publishes the own streams one after the other, each after the result (or the result wait) of the
    // one before; the device lists and the SDK's publish start run off the GUI thread. The facade's
    // publishFinished follows the last. A stop cancels what is still to come.
    void startPublish();
    void stopPublish();
    void startVideoPublish();
    void stopVideoPublish();
    // Device calls that may wait for the sound server, one after the other off the GUI thread, and
    // the way back.
    // `what` names the call in the log should it not end by the quit's deadline.
    void onDeviceThread(std::function<void()> call, const char* what = "");
    void toGuiThread(std::function<void()> work) { m_handOver.post(std::move(work)); }
    // Stops running or waiting for their SDK checks.
    bool isStopping() const { return m_stopsRunning > 0; }
    void setYuvData(const QByteArray& frame, int width, int height);
    void setPcmData(const QByteArray& pcm, int channels, int sampleRate, int bitsPerSample);
    QString startLocaleCamera(int index, int width, int height, int fps);
    void stopLocalCamera(const QString& id);
    // Stops the own publish in `slot`; once the SDK has ended it (checked in steps, bounded) the slot
    // empties, and when no other stop runs the facade signals publishStopped.
    void stopPublishStream(MediaStreamSlots::Slot slot);

    void decodeShownSlotsOnly(bool on);
    // The played remote streams whose video is dropped before the decoder.
    const std::set<QString>& videoDropped() const { return m_videoDropped; }

    const MediaStreamSlots& streamSlots() const { return m_slots; }
    QString alarmLogFile() const { return m_alarmLog.fileName(); }
    QString mediaLogFile() const { return m_mediaLog.fileName(); }

    // Frames handed over but not yet delivered, over all streams (at most one each), and the frames
    // and PCM blocks replaced before the GUI thread took them.
    int waitingFrames() const;
    std::uint64_t droppedFrames() const;
    std::uint64_t droppedPcmBlocks() const;
    // Events handed over to the GUI thread and not yet delivered.
    std::size_t pendingEvents() const { return m_handOver.pending(); }

    // zuva::ZvMediaListener
    void onStreamCreate(const std::string& streamId, const zuva::Stream& stream) override;
    void onStreamDestory(const std::string& mediaId) override;
    void onStreamResult(const std::string& mediaId, bool success, const std::string& error, int code) override;
    void onYuvData(const std::string& mediaId, unsigned char* data, int length, int width, int height) override;
    void mediaDisconnect(const std::string& mediaId) override;
    void mediaConnect(const std::string& mediaId) override;
    void mediaLocalPcm(unsigned char* data, int length, int channels, int sampleRate) override;
    void mediaRemotePcm(unsigned char* data, int length, int channels, int sampleRate) override;
    void mediaBandwidth(long upload, long download) override;
    void mediaAlarmLog(int level, int code, const std::string& text) override;
    void mediaLog(int level, const std::string& file, int line, const std::string& function,
                  const std::string& message) override;
    void mediaSpeedFinished(int loss, int rtt) override;
    void mediaUseDeviceChanged(int kind, bool inserted, const std::string& uniqueId) override;

signals:
    // After any stream result was delivered, whichever signal carried it.
    void resultDelivered(int slot, QString id);

private:
    void makeChosenSpeakerDefaultWhenReady();
    MediaStreamSlots::Login currentLogin() const;
    MediaStreamSlots::Slot ownSlot(bool main) const;
    void announce(const QString& id, const QString& info, const QString& address, int role, int contentType);
    void deliverResult(const QString& id, bool success, const QString& error, int code);
    void deliverDestroy(const QString& id);
    // Asks the SDK to drop or decode the video of each played stream as the shown slots say.
    void updatePlayedVideo();
    void deliverFrame(const QString& id, LatestFrameMailbox& mailbox);
    void deliverPcm(PcmRing& ring, void (ZvMediaWrapper::*signal)(QByteArray, int, int));
    void handOverPcm(PcmRing& ring, void (ZvMediaWrapper::*signal)(QByteArray, int, int), const unsigned char* data,
                     int length, int channels, int sampleRate);
    std::shared_ptr<LatestFrameMailbox> mailboxOf(const QString& id);
    struct PublishStep {
        zuva::ZvMediaProfile profile;
        MediaStreamSlots::Slot slot;
    };
    void planPublish(quint64 run, const std::vector<zuva::ZvDeviceInfo>& cameras,
                     const std::vector<zuva::ZvDeviceInfo>& mics);
    // Starts the next planned publish; its result (or the wait's end) starts the one after.
    void publishNext();
    void publishStarted(quint64 run, MediaStreamSlots::Slot slot, const QString& id);
    void publishStepDone();
    void scheduleNextPublish();
    void stopEnded();
    bool cancelPublishing();
    // Runs `work` on the publish thread and `done` with its result on the GUI thread.
    template <typename Result>
    void offGuiThread(std::function<Result()> work, std::function<void(Result)> done, const char* what);

    ZvMediaWrapper* const q;
    const Timings m_timings;
    // Constructed before the SDK is started, which may call back at once.
    ThreadHandOver m_handOver;
    MediaStreamSlots m_slots;
    MediaLogFile m_alarmLog;
    MediaLogFile m_mediaLog;
    // One mailbox per stream id, made on its first frame and let go when the stream ends (a wake-up
    // still pending keeps its own).
    mutable std::mutex m_mailboxMutex;
    std::map<QString, std::shared_ptr<LatestFrameMailbox>> m_mailboxes;
    std::uint64_t m_droppedOfEnded = 0;
    // The remote streams played (GUI thread), and those of them played without video.
    std::set<QString> m_played;
    std::set<QString> m_videoDropped;
    bool m_shownSlotsOnly = false;
    PcmRing m_localPcm;
    PcmRing m_remotePcm;
    std::uint64_t m_pcmDropsLogged = 0;

    // The publish in progress; every start and stop makes a new run, so the continuations of an
    // older one do nothing.
    quint64 m_publishRun = 0;
    std::deque<PublishStep> m_publishSteps;
    bool m_publishing = false;
    MediaStreamSlots::Slot m_waitingSlot = MediaStreamSlots::NoSlot;
    QString m_waitingId;
    bool m_idPending = false;
    // Results that came for no slot while a publish start was out: the one for its id may be among
    // them, overtaking the id.
    std::vector<std::function<void()>> m_heldResults;
    QTimer m_resultTimer;
    int m_stopsRunning = 0;
    // The teacher's extra video: a start out, and the run a stop ends.
    bool m_videoPublishStarting = false;
    quint64 m_videoRun = 0;
    // The extra video stream being stopped: it keeps its slot until its stop is confirmed, and a share
    // started meanwhile publishes a new one.
    QString m_videoStopping;
    // Declared last: destroyed first, so their calls end while the rest still exists.
    SerialWorker m_publishThread{"media-publish"};
    SerialWorker m_deviceThread{"media-devices"};
};
