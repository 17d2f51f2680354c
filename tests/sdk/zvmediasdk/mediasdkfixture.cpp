/*
 * Brings up the media SDK facade for one test case and takes it down again, with helpers to join a
 * room, add other members and read logged events. SetUp builds on the base fixture and returns
 * only when the facade reports that its initialisation is finished. TearDown goes the other way
 * round the base fixture, with the media SDK first and the signalling SDK last. The event helpers
 * share the events sink, so captureEvents must run before eventOf or eventCount.
 */
#include "mediasdkfixture.h"

#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "avetestcontrol.h"
#include "private/mediasdkparts.h"

namespace zvtest {

void MediaSdkTest::SetUp() {
    MediaHelperTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    avetest::setRealDevicesListed(false);
    beforeInit();
    // The timings must be set before the first getInstance, as the facade is made once per
    // process.
    ASSERT_TRUE(zuva::MediaSdkParts::configure(sdkTimings())) << "the facade was made before the case";
    sdk = zuva::ZvMediaSdk::getInstance();
    d = zuva::ZvMediaSdkPrivate::getInstance();
    sdk->setServerAddr(serviceUrl());
    // Registered before initSdk so that events raised during initialisation are recorded too.
    sdk->addMediaListener(&listener);
    initCalledAt = Clock::now();
    sdk->initSdk("zuva");
    ASSERT_TRUE(waitFor([&] { return sdk->isInitFinished(); }, mediaLimit()));
}

void MediaSdkTest::TearDown() {
    // Both SDKs end here, media first, as the client ends them; a case may leave that to the exit.
    if (sdk && !keepRunningAtExit) sdk->shutdown();
    // Undoes the setIsTest(false) of captureEvents, before the base fixture is taken down.
    if (events) zuva::ZuvaLog::getInstance()->setIsTest(true);
    MediaHelperTest::TearDown();
    if (!keepRunningAtExit) zuva::ZvSignalSdk::getInstance()->shutdown();
}

// An ASSERT here ends only this helper; the calling test goes on unless it checks for a fatal
// failure.
void MediaSdkTest::joinRoom(const std::string& userId, const std::string& roomId) {
    login(userId, roomId);
    ASSERT_TRUE(waitFor([&] { return sdk->isCanPublish() && helper->isCanPublish(); }, mediaLimit()));
    ASSERT_TRUE(waitReceivedPublish(relays(), mediaLimit()));
}

std::unique_ptr<SessionPeer> MediaSdkTest::member(const std::string& userId, const std::string& roomId) {
    std::string error;
    std::unique_ptr<SessionPeer> peer = SessionPeer::connect(Transport::Tcp, portsOf(*server), userId, error);
    EXPECT_TRUE(peer) << error;
    // The failure is already recorded, so the caller gets a null pointer and must test it before
    // use.
    if (!peer) return peer;
    zuva::User profile;
    profile.setUserId(userId);
    profile.setUserNickName("Nick " + userId);
    const Json::Value reply = peer->join(roomId, profile.getUser_extend());
    EXPECT_EQ(reply["errorcode"].asInt(), 0) << reply;
    return peer;
}

std::string MediaSdkTest::announce(SessionPeer& peer, const std::string& description) {
    // As the member's SDK announces it: its stream record with the description as stream_info.
    zuva::Stream stream;
    stream.setUserId(peer.userId());
    stream.setSession_id(peer.sessionId());
    stream.setStreamInfo(description);
    Json::Value body(Json::objectValue);
    body["tag"] = "stream";
    body["status_extend"] = stream.getJson();
    const Json::Value reply = peer.call("room/status/add.do", body);
    EXPECT_EQ(reply["errorcode"].asInt(), 0) << reply;
    // The status id from the server's reply identifies the announced stream.
    return reply["status_id"].asString();
}

zuva::ZvMediaProfile MediaSdkTest::cameraProfile(zuva::MediaType type) const {
    zuva::ZvMediaProfile profile;
    profile.setMediaType(type);
    const std::vector<zuva::ZvDeviceInfo> cameras = zuva::ZvMediaSdk::getCameraList();
    // With no camera listed the profile is returned without camera information.
    if (!cameras.empty()) profile.setCameraInfo(cameras.front());
    return profile;
}

void MediaSdkTest::captureEvents() {
    events = std::make_unique<LogSink>();
    zuva::ZuvaLog* log = zuva::ZuvaLog::getInstance();
    log->setIsTest(false);
    log->setLogUrl(events->url());
}

// Each try uploads the log and waits up to 100 ms for n records of the code, until the scaled
// limit runs out. The answer is the last record's msg text parsed as JSON, or a null value if
// there is no record.
Json::Value MediaSdkTest::eventOf(uint32_t code, size_t n, milliseconds limit) {
    // The record may still be on its way into the log: upload again until it is there.
    EXPECT_TRUE(waitFor(
        [&] {
            zuva::ZuvaLog::getInstance()->uploadAllLog();
            return events->waitForRecordOf(code, milliseconds(100), n);
        },
        milliseconds(scaledMs(limit.count()))))
        << code;
    const auto records = events->recordsOf(code);
    return records.empty() ? Json::Value() : parseJson(records.back()["msg"].asString());
}

// The outcome of the short wait is not checked, so a code without records simply gives 0.
size_t MediaSdkTest::eventCount(uint32_t code) {
    zuva::ZuvaLog::getInstance()->uploadAllLog();
    events->waitForRecordOf(code, milliseconds(200));
    return events->recordsOf(code).size();
}

}  // namespace zvtest
