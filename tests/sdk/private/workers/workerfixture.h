#pragma once

// The stream workers against the real engine (synthetic devices only) and the local server's
// relays on 127.0.0.1 .. .3: the media helper has started the engine, may publish and holds the
// server lists in the relays' order.

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "avetestcontrol.h"
#include "eventlog_support.h"
#include "mediahelperfixture.h"
#include "private/zvstreamtimings.h"
#include "recordingmediacallback.h"
#include "zvmediaprofile.h"

namespace zvtest {

class StreamWorkerTest : public MediaHelperTest {
protected:
    // The publish's ids and the ids a play of it uses for itself.
    static constexpr unsigned kPublishAid = 1001;
    static constexpr unsigned kPublishVid = 1002;
    static constexpr unsigned kPlayAid = 2001;
    static constexpr unsigned kPlayVid = 2002;
    // Generous: frames come slowly under the sanitizers.
    static milliseconds streamLimit() { return milliseconds(scaledMs(20000)); }

    void SetUp() override;
    void TearDown() override;
    // Whether SetUp waits for the helper's server lists (else the list service fails from the start).
    virtual bool listsAtStart() const { return true; }

    // The default profile with the first camera of the engine and the publish's ids.
    zuva::ZvMediaProfile publishProfile() const;
    // A play of that publish: its ids as the remote ones, the play's own ids.
    zuva::ZvMediaProfile playProfile(zuva::MediaType type = zuva::MediaType_AudioVideo) const;
    static std::string publishId() { return std::to_string(kPublishAid) + "_" + std::to_string(kPublishVid); }
    // Short waits for tests of other mechanisms.
    static zuva::ZvStreamTimings quickTimings();

    // The engine calls of one name as "name(arguments)", and the arguments of the n-th.
    static std::vector<std::string> callsOf(const std::string& name);
    // The names of every engine call in the journal.
    static std::vector<std::string> engineCalls();
    static std::vector<std::string> argumentsOf(const std::string& name, size_t n = 0);
    static bool waitCall(const std::string& name, size_t n = 1, milliseconds limit = streamLimit());
    // The engine stream id a worker's set-up gave (the first argument of the named call).
    static int streamIdFrom(const std::string& call, size_t n = 0);
    // A disconnect, frame or other event as the engine delivers it.
    static void fire(const std::function<void(AveObserver&)>& event);

    // The event log uploads to a sink of the test's own; eventOf uploads and reads one record.
    void captureEvents();
    Json::Value eventOf(uint32_t code);

    RecordingMediaCallback publishReceiver;
    RecordingMediaCallback playReceiver;
    std::unique_ptr<LogSink> events;
};

// A media helper whose list service failed from the start: its lists stay empty.
class EmptyListWorkerTest : public StreamWorkerTest {
protected:
    bool listsAtStart() const override { return false; }
};

}  // namespace zvtest
