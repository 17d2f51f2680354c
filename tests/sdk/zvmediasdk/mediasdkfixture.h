#pragma once

// The media SDK facade against the real engine (synthetic devices) and a local server with media
// relays on 127.0.0.1 .. .3: its media web service is that server, the signalling facade is started
// there (logged in on request), a recording listener is registered, and both SDKs are shut down at
// the end of the case (every case runs in a process of its own).

#include <memory>
#include <string>

#include "eventlog_support.h"
#include "localserverfixture.h"
#include "mediahelperfixture.h"
#include "recordingmedialistener.h"
#include "zvmediasdk.h"
#include "zvmediasdkprivate.h"

namespace zvtest {

class MediaSdkTest : public MediaHelperTest {
protected:
    static milliseconds mediaLimit() { return milliseconds(scaledMs(20000)); }

    void SetUp() override;
    void TearDown() override;
    // Runs once the local server is up, before initSdk (faults of the media services).
    virtual void beforeInit() {}
    // The facade's timings (it is made once per process, after this); the product's by default.
    virtual zuva::ZvMediaSdkPrivate::Timings sdkTimings() const { return {}; }

    // Logs in as the user and joins the room, then waits for the media-id pool and the server lists.
    void joinRoom(const std::string& userId, const std::string& roomId);
    // Another member of the room on the local server (over TCP), joined with its profile.
    std::unique_ptr<orvane::localserver::SessionPeer> member(const std::string& userId, const std::string& roomId);
    // The member announces a stream with this description, as its SDK would.
    static std::string announce(orvane::localserver::SessionPeer& peer, const std::string& description);
    // The default profile with the first camera of the engine.
    zuva::ZvMediaProfile cameraProfile(zuva::MediaType type = zuva::MediaType_AudioVideo) const;
    // The event log uploads to a sink of the test's own; eventOf uploads and reads the last record.
    void captureEvents();
    Json::Value eventOf(uint32_t code, size_t n = 1, milliseconds limit = milliseconds(10000));
    size_t eventCount(uint32_t code);
    // Runs what the task pool had queued.
    void drain() { d->drainTasksForTest(); }

    zuva::ZvMediaSdk* sdk = nullptr;
    zuva::ZvMediaSdkPrivate* d = nullptr;
    RecordingMediaListener listener;
    // Leaves both SDKs running when the case ends: the exit hook ends them.
    bool keepRunningAtExit = false;
    // When SetUp called initSdk.
    Clock::time_point initCalledAt;
    std::unique_ptr<LogSink> events;
};

}  // namespace zvtest
