/*
 * Joins the SDK's callbacks to the facade's signals and runs the publishing chain. Callbacks copy
 * their arguments and post to m_handOver; on the GUI thread the slot table then decides which
 * signal a stream belongs to. SDK calls that can block run on the publish or device thread, and
 * their results return through m_handOver as well. Own publishing goes from startPublish through
 * planPublish to publishNext and publishStarted, one stream at a time, and a run number lets late
 * answers of a cancelled run be recognised.
 */
#include "wapper/zvmediawrapperprivate.h"

#include <QDebug>
#include <QMetaMethod>
#include <QTimer>
#include <vector>

#include "common/serverconfig.h"
#include "login/zvsdklogininfo.h"
#include "settings/devicesettings.h"
#include "wapper/streamprofile.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "zvlog/zvlog.h"
#include "zvmediasdk.h"

namespace {

using Slot = MediaStreamSlots::Slot;

// Device kinds of a device notice.
constexpr int kMicrophone = 1;
constexpr int kSpeaker = 2;
constexpr int kCamera = 3;

QString textOf(const std::string& text) { return QString::fromStdString(text); }

zuva::ZvMediaSdk* sdk() { return zuva::ZvMediaSdk::getInstance(); }

// With two cameras, 0 and 1 pass while -1 and 2 are refused.
bool isIndexInto(int index, size_t size) { return index >= 0 && size_t(index) < size; }

}  // namespace

ZvMediaWrapperPrivate::ZvMediaWrapperPrivate(ZvMediaWrapper* facade, const Timings& timings)
    : QObject(facade),
      q(facade),
      m_timings(timings),
      m_alarmLog(MediaLogFile::runPath(ZvLog::clientLogFolder(), "mediaAlarm.log")),
      m_mediaLog(MediaLogFile::runPath(ZvLog::clientLogFolder(), "media.log")) {
    const ServerConfig config;
    sdk()->setServerAddr(config.mediaUrl().toStdString());
    sdk()->initSdk(config.mediaNamespace().toStdString());
    // From here on callbacks can arrive on SDK threads. The logs, rings and mailboxes they use are
    // members and exist already; the timer set up below is used on the GUI thread, which is still
    // busy in this constructor.
    sdk()->addMediaListener(this);
    m_resultTimer.setSingleShot(true);
    m_resultTimer.setTimerType(Qt::PreciseTimer);
    // Without a result the chain goes on with the next stream, and the silent one is left running.
    // If its result comes later, it still goes out through its slot's signal but no longer matches
    // the step being waited for.
    connect(&m_resultTimer, &QTimer::timeout, this, [this] {
        qWarning() << "no result for publish" << m_waitingId << "after" << m_resultTimer.interval() << "ms";
        publishStepDone();
    });
    makeChosenSpeakerDefaultWhenReady();
}

bool ZvMediaWrapperPrivate::shutDown(SerialWorker::Clock::time_point deadline) {
    m_resultTimer.stop();
    // Both answers are stored before they are combined, so a publish thread that misses the
    // deadline does not keep the device thread from being told to stop.
    const bool published = m_publishThread.stopBy(deadline);
    const bool devices = m_deviceThread.stopBy(deadline);
    sdk()->removeMediaListener(this);
    return published && devices;
}

void ZvMediaWrapperPrivate::makeChosenSpeakerDefaultWhenReady() {
    // The device lists wait for the engine; asking before it is up would hold the GUI thread.
    if (!sdk()->isInitFinished()) {
        // Asks again through the event loop for as long as the engine is not ready. With this
        // object as the timer's context, destroying it ends the repetition.
        QTimer::singleShot(m_timings.engineCheckIntervalMs, this,
                           &ZvMediaWrapperPrivate::makeChosenSpeakerDefaultWhenReady);
        return;
    }
    // Reading the device lists asks the sound server, which may not answer for seconds.
    onDeviceThread([] { DeviceSettings(QString{}).setDefaultSound(); }, "making the chosen speaker the default");
}

// Asked afresh at each use instead of being stored, so a stream is sorted by the login that holds
// when it is delivered. No login information counts as Other.
MediaStreamSlots::Login ZvMediaWrapperPrivate::currentLogin() const {
    const ZvSdkLoginInfo* login = ZvSignalWrapper::instance()->getLoginInfo();
    if (login && login->isLoginAsTeacher()) return MediaStreamSlots::Login::Teacher;
    if (login && login->isLoginAsStudent()) return MediaStreamSlots::Login::Student;
    return MediaStreamSlots::Login::Other;
}

MediaStreamSlots::Slot ZvMediaWrapperPrivate::ownSlot(bool main) const {
    // Any login other than a teacher's publishes into the student slots, including the case where
    // there is no login information.
    if (currentLogin() == MediaStreamSlots::Login::Teacher)
        return main ? MediaStreamSlots::TeacherMain : MediaStreamSlots::TeacherFace;
    return main ? MediaStreamSlots::StudentMain : MediaStreamSlots::StudentFace;
}

// ---- SDK callbacks (SDK threads): copy, then hand over ----

void ZvMediaWrapperPrivate::onStreamCreate(const std::string& streamId, const zuva::Stream& stream) {
    // The stream is a reference that belongs to the callback, so what is needed is read here and
    // the posted call carries copies.
    const QString id = textOf(streamId);
    const QString info = textOf(stream.getStreamInfo());
    const QString address = textOf(stream.getIp());
    const int role = stream.role();
    const int contentType = stream.getContentType();
    m_handOver.post([this, id, info, address, role, contentType] { announce(id, info, address, role, contentType); });
}

void ZvMediaWrapperPrivate::onStreamDestory(const std::string& mediaId) {
    const QString id = textOf(mediaId);
    m_handOver.post([this, id] { deliverDestroy(id); });
}

void ZvMediaWrapperPrivate::onStreamResult(const std::string& mediaId, bool success, const std::string& error,
                                           int code) {
    const QString id = textOf(mediaId);
    const QString text = textOf(error);
    m_handOver.post([this, id, success, text, code] { deliverResult(id, success, text, code); });
}

void ZvMediaWrapperPrivate::onYuvData(const std::string& mediaId, unsigned char* data, int length, int width,
                                      int height) {
    const qint64 required = VideoFrame::requiredSize(width, height);
    // A 640 x 480 frame needs 460800 bytes. A shorter buffer would make the planes run past its
    // end and is dropped; a longer one is accepted and copied at its full length.
    if (!data || required <= 0 || length < required) {
        qWarning() << "frame dropped:" << mediaId.c_str() << width << "x" << height << "in" << length << "bytes";
        return;
    }
    // The one copy of the frame; the views share it from here on.
    const VideoFrame picture(QByteArray(reinterpret_cast<const char*>(data), length), width, height);
    const QString id = textOf(mediaId);
    std::shared_ptr<LatestFrameMailbox> mailbox = mailboxOf(id);
    // Only an empty mailbox needs a wake-up: one still pending delivers this newer frame instead.
    if (mailbox->put(picture)) m_handOver.post([this, id, mailbox] { deliverFrame(id, *mailbox); });
}

// Finds or makes a stream's mailbox under the lock, because SDK threads and deliverDestroy on the
// GUI thread share the map. The caller gets shared ownership and can go on using the mailbox
// without the lock after its entry is erased.
std::shared_ptr<LatestFrameMailbox> ZvMediaWrapperPrivate::mailboxOf(const QString& id) {
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    std::shared_ptr<LatestFrameMailbox>& mailbox = m_mailboxes[id];
    if (!mailbox) mailbox = std::make_shared<LatestFrameMailbox>();
    return mailbox;
}

int ZvMediaWrapperPrivate::waitingFrames() const {
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    int waiting = 0;
    for (const auto& entry : m_mailboxes) waiting += entry.second->hasFrame() ? 1 : 0;
    return waiting;
}

std::uint64_t ZvMediaWrapperPrivate::droppedFrames() const {
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    // Starts from the drops of ended streams, so the total does not fall when deliverDestroy
    // erases a mailbox. That move happens under the same lock, so a stream's count is not taken
    // twice.
    std::uint64_t dropped = m_droppedOfEnded;
    for (const auto& entry : m_mailboxes) dropped += entry.second->dropped();
    return dropped;
}

std::uint64_t ZvMediaWrapperPrivate::droppedPcmBlocks() const { return m_localPcm.dropped() + m_remotePcm.dropped(); }

void ZvMediaWrapperPrivate::mediaDisconnect(const std::string& mediaId) {
    qDebug() << "media disconnected" << mediaId.c_str();
}

void ZvMediaWrapperPrivate::mediaConnect(const std::string& mediaId) {
    qDebug() << "media connected" << mediaId.c_str();
}

void ZvMediaWrapperPrivate::mediaLocalPcm(unsigned char* data, int length, int channels, int sampleRate) {
    handOverPcm(m_localPcm, &ZvMediaWrapper::outLocalPcm, data, length, channels, sampleRate);
}

void ZvMediaWrapperPrivate::mediaRemotePcm(unsigned char* data, int length, int channels, int sampleRate) {
    handOverPcm(m_remotePcm, &ZvMediaWrapper::outRemotePcm, data, length, channels, sampleRate);
}

void ZvMediaWrapperPrivate::handOverPcm(PcmRing& ring, void (ZvMediaWrapper::*signal)(QByteArray, int, int),
                                        const unsigned char* data, int length, int channels, int sampleRate) {
    // Nobody listens (the remote PCM in class): no copy, and no wake-up of the GUI thread.
    if (!data || length <= 0 || !q->isSignalConnected(QMetaMethod::fromSignal(signal))) return;
    PcmBlock block{QByteArray(reinterpret_cast<const char*>(data), length), channels, sampleRate};
    // The ring is captured by reference, which holds because both callers pass members of this
    // object. A push that returns false posts nothing: the wake-up already on its way takes the
    // waiting blocks together.
    if (ring.push(std::move(block))) m_handOver.post([this, &ring, signal] { deliverPcm(ring, signal); });
}

void ZvMediaWrapperPrivate::mediaBandwidth(long upload, long download) {
    m_handOver.post([this, upload, download] { emit q->bandWidthChanged(upload, download); });
}

void ZvMediaWrapperPrivate::mediaAlarmLog(int level, int code, const std::string& text) {
    // Written directly on the calling SDK thread; the log file has its own lock, so log traffic
    // puts no load on the GUI thread.
    m_alarmLog.writeLine(MediaLogFile::alarmLine(level, code, textOf(text)));
}

void ZvMediaWrapperPrivate::mediaLog(int level, const std::string& file, int line, const std::string& function,
                                     const std::string& message) {
    m_mediaLog.writeLine(MediaLogFile::mediaLine(level, textOf(file), line, textOf(function), textOf(message)));
}

void ZvMediaWrapperPrivate::mediaSpeedFinished(int loss, int rtt) {
    m_handOver.post([this, loss, rtt] { emit q->speedResult(loss, rtt); });
}

void ZvMediaWrapperPrivate::mediaUseDeviceChanged(int kind, bool inserted, const std::string&) {
    // A kind other than the three known ones emits nothing.
    m_handOver.post([this, kind, inserted] {
        if (kind == kMicrophone) emit q->usedMicChanged(inserted);
        if (kind == kSpeaker) emit q->usedSpeakerChanged(inserted);
        if (kind == kCamera) emit q->usedCameraChanged(inserted);
    });
}

// ---- GUI thread: slots and signals ----

void ZvMediaWrapperPrivate::announce(const QString& id, const QString& info, const QString& address, int role,
                                     int contentType) {
    qDebug() << "onStreamCreate" << id << info << address;
    const MediaStreamSlots::Announcement what = m_slots.announce(id, role, contentType, currentLogin());
    // Acted on before the play check, so PCM capture can be switched on for a stream that is not
    // to be played.
    if (what.pcmCapture) sdk()->setPcmCapture(id.toStdString(), true);
    if (!what.play) return;
    sdk()->startPlay(id.toStdString(), zuva::ZvMediaProfile());
    // Entered before updatePlayedVideo, which walks this set. The walk covers the other played
    // streams too, since the new one may have taken a slot from an older one.
    m_played.insert(id);
    // A new play starts with its video.
    m_videoDropped.erase(id);
    // The SDK runs the calls in order: a stream shown by no slot is started without video.
    updatePlayedVideo();
}

void ZvMediaWrapperPrivate::decodeShownSlotsOnly(bool on) {
    m_shownSlotsOnly = on;
    updatePlayedVideo();
}

void ZvMediaWrapperPrivate::updatePlayedVideo() {
    for (const QString& id : m_played) {
        const MediaStreamSlots::Slot slot = m_slots.deliverySlot(id, currentLogin());
        const bool shown =
            !m_shownSlotsOnly || (slot != MediaStreamSlots::NoSlot && slot != MediaStreamSlots::ClassteaFace);
        // Skips a stream whose state already fits, so the SDK is called on changes alone. Shown
        // and not dropped compares true with false and is skipped; shown but dropped compares true
        // with true and switches the video back on.
        if (shown != (m_videoDropped.count(id) > 0)) continue;
        sdk()->enablePlayVideo(id.toStdString(), shown);
        if (shown) {
            m_videoDropped.erase(id);
        } else {
            m_videoDropped.insert(id);
        }
    }
}

void ZvMediaWrapperPrivate::deliverDestroy(const QString& id) {
    qDebug() << "onStreamDestory" << id << m_slots.id(MediaStreamSlots::TeacherFace)
             << m_slots.id(MediaStreamSlots::TeacherMain) << m_slots.id(MediaStreamSlots::StudentFace)
             << m_slots.id(MediaStreamSlots::StudentMain);
    m_played.erase(id);
    m_videoDropped.erase(id);
    {
        // Frames still arriving after the end make a new mailbox; a pending wake-up keeps this one.
        std::lock_guard<std::mutex> lock(m_mailboxMutex);
        const auto ended = m_mailboxes.find(id);
        if (ended != m_mailboxes.end()) {
            // Carried over to the running total before the mailbox goes, or droppedFrames would
            // lose this stream's share.
            m_droppedOfEnded += ended->second->dropped();
            m_mailboxes.erase(ended);
        }
    }
    switch (m_slots.destroyedSlot(id)) {
        case MediaStreamSlots::TeacherFace:
            emit q->teacherFaceDestroy();
            break;
        case MediaStreamSlots::TeacherMain:
            emit q->teacherMainDestroy();
            break;
        case MediaStreamSlots::StudentFace:
            emit q->studentFaceDestroy();
            break;
        case MediaStreamSlots::StudentMain:
            emit q->studentMainDestroy();
            break;
        case MediaStreamSlots::Video:
            emit q->videoDestroy();
            break;
        case MediaStreamSlots::ClassteaFace:
            emit q->classteaFaceDestory();
            break;
        default:
            emit q->otherVideoDestroy(id);
            break;
    }
}

void ZvMediaWrapperPrivate::deliverResult(const QString& id, bool success, const QString& error, int code) {
    Slot slot = m_slots.deliverySlot(id, currentLogin());
    // While a publish start is out, its id is unknown here, so a result that fits no slot may
    // belong to it. Such a result is held, whatever its stream, until publishStarted has put the
    // id into its slot or cancelPublishing releases it. Both clear m_idPending before replaying,
    // so a result is not held twice.
    if (m_idPending && slot == MediaStreamSlots::NoSlot) {
        if (id.isEmpty()) {
            // The SDK gave up waiting for media ids: the failure of the publish being started.
            slot = m_waitingSlot;
        } else {
            m_heldResults.push_back([this, id, success, error, code] { deliverResult(id, success, error, code); });
            return;
        }
    }
    qDebug() << "onStreamResult" << id << code << error;
    switch (slot) {
        case MediaStreamSlots::TeacherFace:
            emit q->teacherFaceResult(success, error, code);
            break;
        case MediaStreamSlots::TeacherMain:
            emit q->teacherMainResult(success, error, code);
            break;
        case MediaStreamSlots::StudentFace:
            emit q->studentFaceResult(success, error, code);
            break;
        case MediaStreamSlots::StudentMain:
            emit q->studentMainResult(success, error, code);
            break;
        case MediaStreamSlots::Video:
            emit q->videoResult(success, error, code);
            break;
        case MediaStreamSlots::ClassteaFace:
            emit q->classteaFaceResult(success, error, code);
            break;
        default:
            emit q->otherVideoResult(id, success, error, code);
            break;
    }
    emit resultDelivered(slot, id);
    // Read after the signals on purpose: a receiver may have called stopPublish, which sets
    // m_waitingSlot to NoSlot, and then the chain must not go on. The id is compared as well, for
    // a result whose slot no longer matches the one waited for.
    if (m_waitingSlot != MediaStreamSlots::NoSlot &&
        (slot == m_waitingSlot || (!m_waitingId.isEmpty() && id == m_waitingId)))
        publishStepDone();
}

void ZvMediaWrapperPrivate::deliverFrame(const QString& id, LatestFrameMailbox& mailbox) {
    const VideoFrame picture = mailbox.take();
    // A wake-up that finds its mailbox already emptied has nothing to show.
    if (!picture.isValid()) return;
    // The slot is looked up at delivery, not when the frame arrived, so a stream that lost its
    // slot meanwhile no longer draws into that view.
    switch (m_slots.deliverySlot(id, currentLogin())) {
        case MediaStreamSlots::TeacherFace:
            emit q->teacherFaceFrame(picture);
            break;
        case MediaStreamSlots::TeacherMain:
            emit q->teacherMainFrame(picture);
            break;
        case MediaStreamSlots::StudentFace:
            emit q->studentFaceFrame(picture);
            break;
        case MediaStreamSlots::StudentMain:
            emit q->studentMainFrame(picture);
            break;
        case MediaStreamSlots::Video:
            emit q->videoFrame(picture);
            break;
        case MediaStreamSlots::ClassteaFace:
            emit q->calssteaFaceFrame(picture);
            break;
        default:
            emit q->otherVideoFrame(id, picture);
            break;
    }
}

void ZvMediaWrapperPrivate::deliverPcm(PcmRing& ring, void (ZvMediaWrapper::*signal)(QByteArray, int, int)) {
    const std::uint64_t dropped = droppedPcmBlocks();
    // The count covers both rings, and the warning names the new drops alone: a total of 12 with 5
    // already logged reports 7.
    if (dropped > m_pcmDropsLogged) {
        qWarning() << dropped - m_pcmDropsLogged << "PCM blocks dropped: the GUI thread fell behind";
        m_pcmDropsLogged = dropped;
    }
    for (const PcmBlock& block : ring.takeAll()) emit(q->*signal)(block.data, block.channels, block.sampleRate);
}

// ---- GUI thread: operations ----

void ZvMediaWrapperPrivate::onDeviceThread(std::function<void()> call, const char* what) {
    m_deviceThread.post(std::move(call), what);
}

// Runs `work` on the publish thread and `done` with its result on the GUI thread. The own
// publishes, the extra video and the device lists share that one thread, so a slow call delays the
// ones behind it. Cancelling a publish does not hold `done` back: each caller compares its run
// number inside it.
template <typename Result>
void ZvMediaWrapperPrivate::offGuiThread(std::function<Result()> work, std::function<void(Result)> done,
                                         const char* what) {
    m_publishThread.post(
        [this, work = std::move(work), done = std::move(done)] {
            Result result = work();
            m_handOver.post([done, result] { done(result); });
        },
        what);
}

void ZvMediaWrapperPrivate::startPublish() {
    cancelPublishing();
    // Raised again after cancelPublishing has raised it. If the number was 4, this run is 6, and
    // an answer still carrying 4 is recognised as stale.
    const quint64 run = ++m_publishRun;
    m_publishing = true;
    // The device lists wait for the engine and the sound server.
    offGuiThread<std::pair<std::vector<zuva::ZvDeviceInfo>, std::vector<zuva::ZvDeviceInfo>>>(
        [] { return std::make_pair(zuva::ZvMediaSdk::getCameraList(), zuva::ZvMediaSdk::getMicList()); },
        [this, run](std::pair<std::vector<zuva::ZvDeviceInfo>, std::vector<zuva::ZvDeviceInfo>> lists) {
            // A stop or a new start while the lists were being read has changed the number, and
            // the lists are then ignored.
            if (run == m_publishRun) planPublish(run, lists.first, lists.second);
        },
        "reading the device lists to publish");
}

void ZvMediaWrapperPrivate::planPublish(quint64, const std::vector<zuva::ZvDeviceInfo>& cameras,
                                        const std::vector<zuva::ZvDeviceInfo>& mics) {
    // Over the lists just read off this thread: reading them again here would ask the sound server.
    DeviceSettings settings(DeviceSettings::defaultPath(), cameras, mics, {});
    const int face = settings.getFaceCamera(true);
    const int main = settings.getMainCamera(true);
    const int mic = settings.getMic(true);
    qDebug() << "check return index is" << face << main << mic;
    m_publishSteps.clear();
    // Without a usable microphone no step is planned, so publishNext below reports publishFinished
    // at once, even if cameras were found.
    if (isIndexInto(mic, mics.size())) {
        const bool faceValid = isIndexInto(face, cameras.size());
        // With two cameras, face 0 and main 1 give a main stream with the microphone and then a
        // face stream with video alone. Face 0 and main 0 give one face stream carrying both. No
        // valid camera gives one face stream with sound alone, and a valid main without a valid
        // face gives the main stream alone.
        const bool separateMain = isIndexInto(main, cameras.size()) && main != face;
        if (separateMain) {
            // The main stream carries the microphone; its result comes before the face stream starts.
            zuva::ZvMediaProfile profile = StreamProfile::getMainProfile();
            profile.setCameraInfo(cameras[size_t(main)]);
            profile.setMicInfo(mics[size_t(mic)]);
            m_publishSteps.push_back({profile, ownSlot(true)});
        }
        if (!separateMain || faceValid) {
            zuva::ZvMediaProfile profile = StreamProfile::getFaceProfile();
            if (faceValid) profile.setCameraInfo(cameras[size_t(face)]);
            if (separateMain) {
                // The main stream already carries the microphone, so the face stream is limited to
                // video; otherwise the same sound would be published twice.
                profile.setMediaType(zuva::MediaType_Video);
            } else {
                profile.setMicInfo(mics[size_t(mic)]);
                if (!faceValid) profile.setMediaType(zuva::MediaType_Audio);
            }
            m_publishSteps.push_back({profile, ownSlot(false)});
        }
    }
    publishNext();
}

void ZvMediaWrapperPrivate::publishNext() {
    if (m_publishSteps.empty()) {
        m_publishing = false;
        emit q->publishFinished();
        return;
    }
    const PublishStep step = m_publishSteps.front();
    m_publishSteps.pop_front();
    const quint64 run = m_publishRun;
    // Set before the SDK is asked, because a result can be delivered before the id is back.
    // m_idPending then tells deliverResult to hold what it cannot place.
    m_waitingSlot = step.slot;
    m_waitingId.clear();
    m_idPending = true;
    const zuva::ZvMediaProfile profile = step.profile;
    // The SDK's publish start waits for media ids.
    offGuiThread<std::string>(
        [profile] { return sdk()->startPublish(profile); },
        [this, run, slot = step.slot](std::string id) { publishStarted(run, slot, QString::fromStdString(id)); },
        "starting a publish");
}

void ZvMediaWrapperPrivate::publishStarted(quint64 run, Slot slot, const QString& id) {
    if (run != m_publishRun) {
        // Stopped meanwhile: nothing goes into a room already left.
        if (!id.isEmpty()) sdk()->stopPublish(id.toStdString());
        // Leaves before m_idPending, the slots and m_waitingId are touched, since a newer run may
        // be using them by now.
        return;
    }
    m_idPending = false;
    // The slot has to know the id before the held results are replayed below, or deliverySlot
    // would still not find them a place.
    m_slots.set(slot, id);
    m_waitingId = id;
    // Answered before the id came back: the SDK's failure for want of media ids.
    const bool answered = m_waitingSlot == MediaStreamSlots::NoSlot;
    // publishStepDone left this to be done here, because the id was still out when the answer
    // came.
    if (answered) scheduleNextPublish();
    std::vector<std::function<void()>> held;
    // Replayed from a local list, so a receiver that cancels publishing does not change the list
    // under the loop.
    held.swap(m_heldResults);
    for (const std::function<void()>& deliver : held) deliver();
    // A replayed result may have completed this step, or its receiver may have stopped publishing.
    // Starting the timer after that would time out a step nobody waits for.
    if (answered || m_waitingSlot == MediaStreamSlots::NoSlot) return;
    // No id and no result either: no answer can be matched to this start, so the step counts as
    // done without waiting for the timeout.
    if (id.isEmpty()) {
        publishStepDone();
        return;
    }
    // Started once the id is known, so the time the SDK spends on the start itself is not counted
    // against the wait for the result.
    m_resultTimer.start(m_timings.publishResultWaitMs);
}

void ZvMediaWrapperPrivate::publishStepDone() {
    m_resultTimer.stop();
    // Marks the step as answered. publishStarted reads the same mark to see that an answer came
    // before the id.
    m_waitingSlot = MediaStreamSlots::NoSlot;
    // With the id still out, its return goes on.
    if (!m_idPending) scheduleNextPublish();
}

void ZvMediaWrapperPrivate::scheduleNextPublish() {
    m_waitingId.clear();
    // Not from inside the result's signal: its receivers see it complete first.
    const quint64 run = m_publishRun;
    QTimer::singleShot(0, this, [this, run] {
        // A stop or a new start between scheduling and firing has raised the number, and this step
        // is then dropped.
        if (run == m_publishRun) publishNext();
    });
}

// Ends the chain on this side and tells whether one was under way. A start already inside the SDK
// is not interrupted: publishStarted sees the changed run number and stops that stream. Streams
// already published keep running until stopPublishStream is called for them.
bool ZvMediaWrapperPrivate::cancelPublishing() {
    const bool wasPublishing = m_publishing;
    ++m_publishRun;
    m_publishing = false;
    m_publishSteps.clear();
    m_resultTimer.stop();
    m_waitingSlot = MediaStreamSlots::NoSlot;
    m_waitingId.clear();
    m_idPending = false;
    // Held results are delivered instead of thrown away, since they may belong to other streams.
    // m_idPending is cleared above; with it still set, deliverResult would put them back on hold.
    std::vector<std::function<void()>> held;
    held.swap(m_heldResults);
    for (const std::function<void()>& deliver : held) deliver();
    return wasPublishing;
}

void ZvMediaWrapperPrivate::stopPublishStream(Slot slot) {
    const QString id = m_slots.id(slot);
    // An empty slot adds nothing to m_stopsRunning and so needs no matching stopEnded.
    if (id.isEmpty()) return;
    const std::string mediaId = id.toStdString();
    sdk()->stopPublish(mediaId);
    ++m_stopsRunning;
    // The slot keeps its id while the SDK winds the stream down, so late frames and results can
    // still be sorted. An interval of 50 ms with a limit of 40, for example, would wait about two
    // seconds before giving up.
    BoundedPoll::start(
        this, m_timings.stopPollIntervalMs, m_timings.stopPollLimit, [mediaId] { return sdk()->isPublishing(mediaId); },
        [this, slot, id](int waits) {
            if (waits >= m_timings.stopPollLimit)
                qWarning() << "publish" << id << "still running after" << waits << "checks";
            // Done after a timeout as well, so a publish the SDK does not end cannot block the
            // slot or hold back publishStopped.
            m_slots.clear(slot, id);
            stopEnded();
        });
}

void ZvMediaWrapperPrivate::stopEnded() {
    // The counter is shared by the stops of all slots, so stops that overlap give one
    // publishStopped, after the last of them.
    if (--m_stopsRunning == 0) emit q->publishStopped();
}

void ZvMediaWrapperPrivate::stopPublish() {
    cancelPublishing();
    // Counted as one stop itself, so stops that end at their first check signal nothing early.
    ++m_stopsRunning;
    stopPublishStream(ownSlot(false));
    stopPublishStream(ownSlot(true));
    // With no own stream published and no other stop running, this brings the counter from 1 to 0
    // and publishStopped is emitted before the call returns.
    stopEnded();
}

void ZvMediaWrapperPrivate::startVideoPublish() {
    const QString current = m_slots.id(MediaStreamSlots::Video);
    // A start is ignored while another is under way or a stream holds the slot. The exception is a
    // stream already being stopped: its id equals m_videoStopping, and a new start need not wait
    // for the stop to finish.
    if (m_videoPublishStarting || (!current.isEmpty() && current != m_videoStopping)) return;
    if (currentLogin() != MediaStreamSlots::Login::Teacher) return;
    m_videoPublishStarting = true;
    const quint64 run = m_videoRun;
    // The SDK's publish start waits for media ids.
    offGuiThread<std::string>([profile = StreamProfile::getVideoProfile()] { return sdk()->startPublish(profile); },
                              [this, run](std::string started) {
                                  const QString id = QString::fromStdString(started);
                                  // stopVideoPublish ran before the id came back, so the stream is
                                  // ended here. m_videoPublishStarting is left alone because a
                                  // newer start may have set it.
                                  if (run != m_videoRun) {
                                      if (!id.isEmpty()) sdk()->stopPublish(started);
                                      return;
                                  }
                                  m_videoPublishStarting = false;
                                  // A start that failed stores an empty id, which leaves the slot
                                  // free for another try.
                                  m_slots.set(MediaStreamSlots::Video, id);
                              },
                              "starting the extra video's publish");
}

void ZvMediaWrapperPrivate::stopVideoPublish() {
    if (currentLogin() != MediaStreamSlots::Login::Teacher) return;
    // Makes a start that is still out stop its own stream on return, since its id is not in the
    // slot yet and cannot be stopped below.
    ++m_videoRun;
    m_videoPublishStarting = false;
    // Noted before the stop, whose first check may already clear the slot.
    m_videoStopping = m_slots.id(MediaStreamSlots::Video);
    stopPublishStream(MediaStreamSlots::Video);
}

void ZvMediaWrapperPrivate::setYuvData(const QByteArray& frame, int width, int height) {
    const QString id = m_slots.id(MediaStreamSlots::Video);
    // No extra video is published, or its id is not back yet: the frame is dropped without a log
    // line.
    if (id.isEmpty()) return;
    if (frame.size() < VideoFrame::requiredSize(width, height)) {
        qWarning() << "extra video frame dropped:" << width << "x" << height << "in" << frame.size() << "bytes";
        return;
    }
    sdk()->setYuvData(id.toStdString(), reinterpret_cast<const unsigned char*>(frame.constData()), width, height);
}

void ZvMediaWrapperPrivate::setPcmData(const QByteArray& pcm, int channels, int sampleRate, int bitsPerSample) {
    sdk()->putPcmToMix(reinterpret_cast<const unsigned char*>(pcm.constData()), pcm.size(), channels, sampleRate,
                       bitsPerSample);
}

QString ZvMediaWrapperPrivate::startLocaleCamera(int index, int width, int height, int fps) {
    const std::vector<zuva::ZvDeviceInfo> cameras = zuva::ZvMediaSdk::getCameraList();
    // The index is checked against the list read in this call, so a camera unplugged since the
    // caller chose it can give an empty id.
    if (!isIndexInto(index, cameras.size())) return QString();
    zuva::ZvMediaProfile profile;
    profile.setCameraInfo(cameras[size_t(index)]);
    profile.setVideoWidth(width);
    profile.setVideoHeight(height);
    profile.setFps(fps);
    return QString::fromStdString(sdk()->startLocaleCamera(profile));
}

void ZvMediaWrapperPrivate::stopLocalCamera(const QString& id) {
    const std::string previewId = id.toStdString();
    // The report ignores how many steps were waited, so localCameraStopped is emitted after a
    // timeout too and a window waiting for it is not left hanging.
    sdk()->stopLocaleCamera(previewId);
    // Bounded like the publish stop, in steps of its own.
    BoundedPoll::start(
        this, m_timings.cameraStopPollIntervalMs, m_timings.cameraStopPollLimit,
        [previewId] { return sdk()->isPublishing(previewId); }, [this, id](int) { emit q->localCameraStopped(id); });
}
