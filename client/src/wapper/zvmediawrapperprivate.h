#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "wapper/threadhandover.h"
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
// signal emitted, so receivers see events in the order the SDK reported them.
class ZvMediaWrapperPrivate : public QObject, public zuva::ZvMediaListener {
    Q_OBJECT
public:
    using Timings = ZvMediaWrapperTimings;

    ZvMediaWrapperPrivate(ZvMediaWrapper* facade, const Timings& timings);
    const Timings& timings() const { return m_timings; }

    void startPublish();
    void stopPublish();
    void startVideoPublish();
    void stopVideoPublish();
    void setYuvData(const QByteArray& frame, int width, int height);
    void setPcmData(const QByteArray& pcm, int channels, int sampleRate, int bitsPerSample);
    QString startLocaleCamera(int index, int width, int height, int fps);
    void stopLocalCamera(const QString& id);
    // Stops the own publish in `slot`, waits until the SDK has ended it (bounded), then empties the
    // slot.
    void stopPublishStream(MediaStreamSlots::Slot slot);

    const MediaStreamSlots& streamSlots() const { return m_slots; }
    QString alarmLogFile() const { return m_alarmLog.fileName(); }
    QString mediaLogFile() const { return m_mediaLog.fileName(); }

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

public slots:
    // GUI-thread half of frame delivery.
    void processYuvData(QString id, QByteArray frame, int width, int height);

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
    // Publishes one own stream into `slot` and waits for its result.
    void publishAndWait(const zuva::ZvMediaProfile& profile, MediaStreamSlots::Slot slot);

    ZvMediaWrapper* const q;
    const Timings m_timings;
    // Constructed before the SDK is started, which may call back at once.
    ThreadHandOver m_handOver;
    MediaStreamSlots m_slots;
    MediaLogFile m_alarmLog;
    MediaLogFile m_mediaLog;
};
