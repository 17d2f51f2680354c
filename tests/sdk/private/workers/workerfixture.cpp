/*
 * Brings a media helper up to the point where streams can be published and played, and gives tests
 * ways to read the engine's call journal and the event log. SetUp awaits each stage before
 * starting the next: engine ready, publishing allowed, start-up over, then the server lists. A
 * publish and its play are paired through shared ids. captureEvents has to run before eventOf,
 * which reads from the sink that captureEvents creates.
 */
#include "workerfixture.h"

#include "Sdk/utils/zuvalog.h"

namespace zvtest {

void StreamWorkerTest::SetUp() {
    MediaHelperTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the set-up would go on with a half-built helper.
    if (HasFatalFailure()) return;
    avetest::setRealDevicesListed(false);
    // Put in place before initSdk, so that the list service already gives this reply when the
    // helper starts.
    if (!listsAtStart()) admin("/admin/media/list", parseJson(R"({"reply":"code","count":0})"));
    helper->initSdk("zuva");
    ASSERT_TRUE(waitFor([&] { return helper->isInitSdk(); }, streamLimit()));
    helper->setMediaUser("zuva alice 5");
    ASSERT_TRUE(waitFor([&] { return helper->isCanPublish(); }, streamLimit()));
    // The start-up still lists and opens the devices after the engine reports ready; tests that
    // read the engine's call journal start after it.
    ASSERT_TRUE(waitFor([&] { return helper->isEngineStartUpOver(); }, streamLimit()));
    if (!listsAtStart()) return;
    // The lists in the relays' order once the ranking after the reply is over.
    ASSERT_TRUE(waitReceivedPublish(relays(), streamLimit()));
    ASSERT_TRUE(waitSpeedResults(1));
    helper->setPublishServerList(relays());
    helper->setPlayServerList(relays());
}

void StreamWorkerTest::TearDown() {
    // A sink exists if captureEvents ran; the test flag it cleared is set again before the base
    // class tears down.
    if (events) zuva::ZuvaLog::getInstance()->setIsTest(true);
    MediaHelperTest::TearDown();
}

zuva::ZvMediaProfile StreamWorkerTest::publishProfile() const {
    zuva::ZvMediaProfile profile;
    const std::vector<zuva::ZvDeviceInfo> cameras = helper->devices().getCameraList();
    // With no camera listed the profile keeps its default camera, since front() on an empty vector
    // is undefined.
    if (!cameras.empty()) profile.setCameraInfo(cameras.front());
    profile.setLocaleAid(kPublishAid);
    profile.setLocaleVid(kPublishVid);
    return profile;
}

zuva::ZvMediaProfile StreamWorkerTest::playProfile(zuva::MediaType type) const {
    zuva::ZvMediaProfile profile;
    profile.setMediaType(type);
    // The remote ids here are the ones publishProfile sets as its own (1001 and 1002), which is
    // what ties the play to that publish; 2001 and 2002 are the play's own.
    profile.setAid(kPublishAid);
    profile.setVid(kPublishVid);
    profile.setLocaleAid(kPlayAid);
    profile.setLocaleVid(kPlayVid);
    return profile;
}

zuva::ZvStreamTimings StreamWorkerTest::quickTimings() {
    zuva::ZvStreamTimings timings;
    timings.listPollMs = 10;
    timings.setUpAttemptGapMs = 20;
    timings.reconnectAttemptGapMs = 20;
    timings.reconnectPollMs = 10;
    timings.cameraChangeGapMs = 20;
    timings.playCheckMs = 100;
    timings.publisherCheckMs = 100;
    return timings;
}

std::vector<std::string> StreamWorkerTest::callsOf(const std::string& name) {
    std::vector<std::string> texts;
    for (const avetest::JournalEntry& entry : avetest::journalOf(name)) texts.push_back(entry.text());
    return texts;
}

std::vector<std::string> StreamWorkerTest::engineCalls() {
    std::vector<std::string> names;
    for (const avetest::JournalEntry& entry : avetest::journal()) names.push_back(entry.name);
    return names;
}

std::vector<std::string> StreamWorkerTest::argumentsOf(const std::string& name, size_t n) {
    const std::vector<avetest::JournalEntry> calls = avetest::journalOf(name);
    // An index past the last call gives an empty list, which looks the same as a call without
    // arguments.
    return n < calls.size() ? calls[n].arguments : std::vector<std::string>();
}

bool StreamWorkerTest::waitCall(const std::string& name, size_t n, milliseconds limit) {
    // Here n is a count, while argumentsOf takes an index from zero: waiting for 2 calls makes
    // index 1 readable.
    return waitFor([&] { return avetest::journalOf(name).size() >= n; }, limit);
}

int StreamWorkerTest::streamIdFrom(const std::string& call, size_t n) {
    const std::vector<std::string> arguments = argumentsOf(call, n);
    // The result is -1 when the call is absent or has no arguments; std::stoi throws if the first
    // argument is not a number.
    return arguments.empty() ? -1 : std::stoi(arguments.front());
}

void StreamWorkerTest::fire(const std::function<void(AveObserver&)>& event) {
    // A failure here ends this helper but not the calling test, which runs on.
    ASSERT_TRUE(avetest::fireObserverEvent(event));
}

void StreamWorkerTest::captureEvents() {
    events = std::make_unique<LogSink>();
    zuva::ZuvaLog* log = zuva::ZuvaLog::getInstance();
    log->setIsTest(false);
    log->setLogUrl(events->url());
}

Json::Value StreamWorkerTest::eventOf(uint32_t code) {
    // The record may still be on its way into the log: upload again until it is there.
    EXPECT_TRUE(waitFor(
        [&] {
            zuva::ZuvaLog::getInstance()->uploadAllLog();
            return events->waitForRecordOf(code, milliseconds(100));
        },
        milliseconds(10000)))
        << code;
    const auto records = events->recordsOf(code);
    // The newest record counts, and its msg field is JSON held as text, hence the second parse.
    // Without a record the result is a null value.
    return records.empty() ? Json::Value() : parseJson(records.back()["msg"].asString());
}

}  // namespace zvtest
