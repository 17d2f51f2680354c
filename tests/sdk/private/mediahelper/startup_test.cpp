// Engine start-up, the media user, versions, addresses and the device report of the event log.

#include <gtest/gtest.h>

#include <regex>

#include "Sdk/utils/zuvalogprivate.h"
#include "Sdk/zvsignalsdk.h"
#include "avesdk.h"
#include "avetestcontrol.h"
#include "eventlog_support.h"
#include "mediahelperfixture.h"
#include "private/zvmediabridge.h"

using zuva::ZvMediaAddresses;
using zuva::ZvMediaHelper;
using namespace zvtest;

namespace {

using MediaHelperStartupTest = MediaHelperTest;

// Returns the journal entries of one engine function as text, arguments included, such as
// "AveSetUserId(zuva alice 5)". An empty result means the function was not called.
std::vector<std::string> callsOf(const std::string& name) {
    std::vector<std::string> texts;
    for (const avetest::JournalEntry& entry : avetest::journalOf(name)) texts.push_back(entry.text());
    return texts;
}

// Gives the bridge's address as the journal prints it. The cast to AveObserver has to come before
// the one to void*: a base class part can lie at another address than the whole object, and the
// engine is handed the observer pointer.
std::string bridgeText() {
    std::ostringstream out;
    out << static_cast<const void*>(static_cast<AveObserver*>(zuva::ZvMediaBridge::getInstance()));
    return out.str();
}

// Counts the media ids it is given. The count is atomic because the callback can come on another
// thread while the test polls it.
struct IdListener : zuva::StreamListener {
    std::atomic<int> count{0};
    void onMediaIds(const std::list<unsigned int>& list) override { count += static_cast<int>(list.size()); }
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. If the call fails,
// the test is marked as failed and the volume stays at its starting 0.
unsigned engineMicVolume() {
    unsigned volume = 0;
    EXPECT_EQ(AveGetMicVolume(&volume), AVE_OK);
    return volume;
}

}  // namespace

TEST_F(MediaHelperStartupTest, EngineIsCreatedAndTheBridgeRegisteredBeforeReady) {
    EXPECT_FALSE(helper->isInitSdk());
    EXPECT_EQ(helper->getSdkVersion(), "");
    helper->initSdk("zuva");
    ASSERT_TRUE(waitFor([&] { return helper->isInitSdk(); }));
    // Both were there when the mark turned.
    const std::vector<avetest::JournalEntry> calls = avetest::journal();
    std::vector<std::string> names;
    for (const auto& entry : calls) names.push_back(entry.text());
    // The full text is matched, so other arguments to AveCreate would fail the test as much as a
    // missing call.
    const auto create = std::find(names.begin(), names.end(), "AveCreate(0, 1, 3)");
    const auto sink = std::find(names.begin(), names.end(), "AveSetSDKSink(" + bridgeText() + ")");
    // Both entries must exist before their positions are compared; a missing one would stand at
    // end() and make the order check meaningless.
    ASSERT_NE(create, names.end());
    ASSERT_NE(sink, names.end());
    // Positions in the journal stand for time: the engine has to be created before the sink is
    // registered with it.
    EXPECT_LT(create - names.begin(), sink - names.begin());
    char version[64] = {};
    ASSERT_EQ(AveGetSDKVersion(version), AVE_OK);
    EXPECT_EQ(helper->getSdkVersion(), version);
    ASSERT_TRUE(mediaLog.waitContains(std::string("sdk version:") + version));
    for (const MediaLogCapture::Line& line : mediaLog.lines()) {
        // rfind with position 0 is a prefix test: it looks only at the start of the message.
        if (line.message.rfind("sdk version:", 0) == 0) {
            // The line must be logged under the helper's own source file name.
            EXPECT_NE(line.file.find("zvmediahelper"), std::string::npos);
        }
    }
}

struct MicCase {
    unsigned atStart;
    unsigned afterStart;
};

class MediaHelperMicVolumeTest : public MediaHelperTest, public ::testing::WithParamInterface<MicCase> {};

TEST_P(MediaHelperMicVolumeTest, SilentMicrophoneIsRaisedOthersStay) {
    // Has to come before initSdk(), since the helper looks at the volume during start-up.
    avetest::setStartingMicVolume(GetParam().atStart);
    helper->initSdk("zuva");
    ASSERT_TRUE(waitFor([&] { return helper->isInitSdk(); }));
    EXPECT_EQ(engineMicVolume(), GetParam().afterStart);
    // Checks the calls as well as the value: a start at 0 gives one call that sets 100, while 77
    // and 255 must stay without even a call writing the same value back.
    EXPECT_EQ(callsOf("AveSetMicVolume").size(), GetParam().atStart == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(StartVolumes, MediaHelperMicVolumeTest,
                         ::testing::Values(MicCase{0, 100}, MicCase{77, 77}, MicCase{255, 255}));

TEST_F(MediaHelperStartupTest, MediaUserBeforeStartUpWaitsThenPublishingIsAllowed) {
    // An ASSERT that fails inside login() only leaves login(); this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(login("alice"));
    // The log-in connection asked for the media user; the engine is not up, so nothing happens.
    EXPECT_FALSE(helper->isCanPublish());
    EXPECT_TRUE(callsOf("AveSetUserId").empty());

    helper->initSdk("zuva");
    // Nobody asks for the media user again after the log-in, so this turns true only if the helper
    // kept the earlier request and carried it out once the engine was up.
    ASSERT_TRUE(waitFor([&] { return helper->isCanPublish(); }));
    EXPECT_TRUE(helper->isInitSdk());
    // Comparing the whole list also shows that the user was set exactly once.
    EXPECT_EQ(callsOf("AveSetUserId"), std::vector<std::string>{"AveSetUserId(zuva alice 5)"});
    EXPECT_TRUE(mediaLog.contains("zuva alice 5"));
}

TEST_F(MediaHelperStartupTest, FailedCreateLeavesTheEngineNotReadyAndTheNextInitRetries) {
    // Makes AveCreate return this error, which the log shows as -6, until it is set back to 0
    // below.
    avetest::failEngineCreate(AVE_ERR_MEDIA);
    helper->initSdk("zuva");
    ASSERT_TRUE(mediaLog.waitContains("AveCreate failed:-6"));
    EXPECT_FALSE(helper->isInitSdk());
    EXPECT_TRUE(callsOf("AveSetSDKSink").empty());
    // Device lists answer at once, empty, with a warning, instead of waiting for an engine that
    // will not come.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(helper->devices().getMicList().empty());
    EXPECT_TRUE(helper->devices().getSoundList().empty());
    EXPECT_TRUE(helper->devices().getCameraList().empty());
    // One limit for all three lists together; a wait for the engine in any of them would break it.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000));
    EXPECT_TRUE(mediaLog.contains("warning: the camera list is empty: the media engine failed to start"));

    avetest::failEngineCreate(0);
    // The failed start-up has ended (its line is out), so this one starts the engine again.
    ASSERT_TRUE(waitFor([&] {
        // One call may not be enough: it can come while the failed start-up is still finishing and
        // then start nothing. Each round calls again and gives the engine 200 ms to come up.
        helper->initSdk("zuva");
        return waitFor([&] { return helper->isInitSdk(); }, milliseconds(200));
    }));
    // The failed create and the good one. The repeated initSdk() calls of the loop must not add a
    // third.
    EXPECT_EQ(callsOf("AveCreate").size(), 2u);
}

TEST_F(MediaHelperStartupTest, OneEngineASecondInitStoresTheNamespaceAndFetchesAgain) {
    Json::Value only(Json::objectValue);
    // From here on the service knows only "orvane"; append() turns the new member into an array.
    only["namespaces"].append("orvane");
    admin("/admin/media/list", only);
    helper->initSdk("zuva");
    ASSERT_TRUE(waitFor([&] { return helper->isInitSdk(); }));
    // "zuva" is unknown to the service now: refused and retried.
    ASSERT_TRUE(mediaLog.waitCount("getServers server", 2));
    EXPECT_TRUE(helper->serverLists().received().publish.empty());

    helper->initSdk("orvane");
    EXPECT_EQ(helper->nameSpace(), "orvane");
    EXPECT_TRUE(waitReceivedPublish(relays()));
    // The second initSdk() changed the namespace and fetched the lists, but used the engine that
    // was already there.
    EXPECT_EQ(callsOf("AveCreate").size(), 1u);
}

TEST(MediaHelperVersionTest, VersionIsThePrefixAndTheBuildStamp) {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    const std::string stamp = helper->getbuildtime();
    // Checks only the shape, digits in groups of 4-2-2-2:2:2, because the value changes with the
    // build.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}:\d{2}:\d{2})"))) << stamp;
    EXPECT_EQ(helper->getVersion(), "1.0.0.0_" + stamp);
    EXPECT_EQ(helper->nameSpace(), "zuva");
    EXPECT_TRUE(helper->isNetworkConnected());
    helper->setNetworkConnected(false);
    EXPECT_FALSE(helper->isNetworkConnected());
}

TEST(MediaHelperAddressTest, RotationHttpAndFullAddressTable) {
    using List = std::vector<std::string>;
    // Rotate calls changeUrl() and ToHttp calls changeToHttp(), in the order a case lists them.
    enum Step { Rotate, ToHttp };
    struct Case {
        const char* name;
        List base;
        List full;
        std::vector<Step> steps;
        List baseAfter;
        List fullAfter;
    };
    const List defaults = {"https://media.orvane.example", "http://192.0.2.20"};
    const Case cases[] = {
        {"defaults", defaults, {}, {}, defaults, {}},
        {"one entry stays", {"https://a"}, {"https://f"}, {Rotate}, {"https://a"}, {"https://f"}},
        {"two swap on every call", {"https://a", "https://b"}, {}, {Rotate}, {"https://b", "https://a"}, {}},
        {"and back", {"https://a", "https://b"}, {}, {Rotate, Rotate}, {"https://a", "https://b"}, {}},
        {"http everywhere",
         {"https://a", "http://b"},
         {"https://f/x"},
         {ToHttp},
         {"http://a", "http://b"},
         {"http://f/x"}},
        {"no https left alone", {"http://a"}, {"ftp://f"}, {ToHttp}, {"http://a"}, {"ftp://f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvMediaAddresses addresses;
        // The defaults row sets nothing, so it checks what a new object holds by itself.
        if (!c.base.empty() && c.base != defaults) addresses.setServerAddrList(c.base);
        if (!c.full.empty()) addresses.setFullServerAddrList(c.full);
        for (Step step : c.steps) step == Rotate ? addresses.changeUrl() : addresses.changeToHttp();
        EXPECT_EQ(addresses.baseAddresses(), c.baseAfter);
        EXPECT_EQ(addresses.fullAddresses(), c.fullAfter);
    }

    ZvMediaAddresses addresses;
    // Without a full address this is empty, while serverListUrl() falls back to the first base
    // address plus the path.
    EXPECT_EQ(addresses.getAllMediaUrl(), "");
    EXPECT_EQ(addresses.serverListUrl(), "https://media.orvane.example/v1/server/group");
    // A full address is used exactly as given, query included, and no path is added to it.
    addresses.setFullServerAddr("https://list.example/group?x=1");
    EXPECT_EQ(addresses.getAllMediaUrl(), "https://list.example/group?x=1");
    EXPECT_EQ(addresses.serverListUrl(), "https://list.example/group?x=1");
    // An empty text removes the full address, and the base address is used again.
    addresses.setFullServerAddr("");
    EXPECT_EQ(addresses.serverListUrl(), "https://media.orvane.example/v1/server/group");
}

TEST(MediaHelperAddressTest, PlainHttpOnlyWhileAllowedWithOneWarningPerDowngrade) {
    struct Case {
        bool allow;
        std::string afterRotate;  // first base address
        std::string afterHttp;
        std::string listUrlWithoutHttps;
        size_t warnings;
    };
    // The three warnings of the first row come from the rotation to the http default, the first
    // changeToHttp() and the first setUseHttps(false). In the second row the rotation passes over
    // the http entry, so an https address stays in front throughout and no warning is due.
    const Case cases[] = {
        {true, "http://192.0.2.20", "http://192.0.2.20", "http://media.orvane.example/v1/server/group", 3},
        {false, "https://media.orvane.example", "https://a.example", "https://media.orvane.example/v1/server/group", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allow ? "allowed" : "not allowed");
        // A new capture for each case, so the warnings of one do not count in the next.
        MediaLogCapture log;
        ZvMediaAddresses addresses;
        addresses.setAllowPlainHttp(c.allow);
        addresses.changeUrl();
        EXPECT_EQ(addresses.getMediaUrl(), c.afterRotate);
        addresses.setServerAddrList({"https://a.example", "http://192.0.2.20"});
        addresses.changeToHttp();
        addresses.changeToHttp();  // nothing left to switch: no second warning
        // The list is plain http by now if that is allowed, so this rotation is no downgrade and
        // adds no warning.
        addresses.changeUrl();
        EXPECT_EQ(addresses.getMediaUrl(), c.afterHttp);
        addresses.setServerAddrList({"https://media.orvane.example"});
        addresses.setUseHttps(false);
        addresses.setUseHttps(false);
        EXPECT_EQ(addresses.serverListUrl(), c.listUrlWithoutHttps);
        EXPECT_EQ(log.containing("warning: media addresses use plain http").size(), c.warnings) << log.text();
        if (!c.allow) {
            EXPECT_FALSE(log.containing("plain http not allowed").empty());
        }
        // Turning https back on restores the https URL, so setUseHttps(false) must not lose the
        // scheme of the stored address.
        addresses.setUseHttps(true);
        EXPECT_EQ(addresses.serverListUrl(), "https://media.orvane.example/v1/server/group");
    }
}

TEST_F(MediaHelperStartupTest, DeviceReportReachesTheEventLogOnceTheEngineIsUp) {
    LogSink sink;
    zuva::ZuvaLogPrivate::Options options = logOptions({sink.url()}, true);
    options.mediaSide = zuva::ZuvaLogMediaSide::library();
    // A short delay, so that the engine is what the report waits for. The two intervals below are
    // ten minutes, which keeps the periodic records out of the test.
    options.reportTimings.deviceReportDelayMs = 10;
    options.reportTimings.sampleIntervalMs = 600000;
    options.reportTimings.resourceReportIntervalMs = 600000;
    zuva::ZuvaLogPrivate log(options);
    // The device report waits for the engine.
    EXPECT_FALSE(sink.waitForRecordOf(500, milliseconds(300)));
    // With real devices off, the lists do not depend on the machine. The next call asks for one
    // camera and two microphones, and both settings have to be made before the engine starts.
    avetest::setRealDevicesListed(false);
    avetest::setSyntheticDeviceCount(1, 2);

    helper->initSdk("zuva");
    ASSERT_TRUE(sink.waitForRecordOf(500, milliseconds(10000)));
    const Json::Value record = sink.recordsOf(500).front();
    EXPECT_EQ(record["sdkVersion"].asString(), helper->getSdkVersion());
    // "msg" holds JSON as text inside the JSON record, so it is parsed a second time.
    const Json::Value report = parseJson(record["msg"].asString());
    EXPECT_EQ(report["sdkVersion"].asString(), helper->getSdkVersion());
    // Without this, the comparisons above would also pass if both versions were empty.
    EXPECT_FALSE(helper->getSdkVersion().empty());
    // "sdkVersion" is the engine's version, "sdkVersion1" the helper's own.
    EXPECT_EQ(report["sdkVersion1"].asString(), helper->getVersion());
    // The engine's device lists.
    EXPECT_EQ(zuva::json::write(report["mic"]),
              R"([{"index":0,"name":"Tone microphone 1","uuid":"zv-tone-microphone-1"},)"
              R"({"index":1,"name":"Tone microphone 2","uuid":"zv-tone-microphone-2"}])");
    EXPECT_EQ(zuva::json::write(report["sound"]), R"([{"index":0,"name":"Null speaker","uuid":"zv-null-speaker"}])");
    EXPECT_EQ(zuva::json::write(report["camera"]),
              R"([{"index":0,"name":"Test pattern camera 1","uuid":"zv-test-camera-1"}])");
}

TEST_F(MediaHelperStartupTest, ShutDownJoinsTheJobsAndLeavesTheSignallingSdk) {
    // A request held by the service keeps a job busy.
    Json::Value hold(Json::objectValue);
    hold["all"] = true;
    hold["mode"] = "noreply";
    hold["path"] = "v1/server/group";
    admin("/admin/fault", hold);
    helper->initSdk("zuva");
    // The request must be on its way before shutDown(), otherwise there might be no busy job to
    // join.
    ASSERT_TRUE(mediaLog.waitContains("getServers server----"));
    helper->shutDown();
    // Registrations are gone: media ids reach a listener of the test's own, not the helper.
    IdListener ids;
    zuva::ZvSignalSdk::getInstance()->addStreamListener(&ids);
    ASSERT_NO_FATAL_FAILURE(login("bob", "room-1"));
    zuva::ZvSignalSdk::getInstance()->getMediaIds();
    // The ids that arrive here prove two things: the signalling SDK still works, and the helper
    // would have got an id if it were still registered. Only after this do the checks for id 0 and
    // no publishing mean anything.
    ASSERT_TRUE(waitFor([&] { return ids.count > 0; }));
    EXPECT_EQ(helper->getId(), 0u);
    EXPECT_FALSE(helper->isCanPublish());
    helper->initSdk("zuva");  // refused: no job starts any more
    EXPECT_TRUE(mediaLog.waitContains("not started: the media helper is stopping"));
    // The listener is a local object, so it has to be taken out of the SDK, which outlives this
    // test, before it goes out of scope.
    zuva::ZvSignalSdk::getInstance()->removeStreamListener(&ids);
}
