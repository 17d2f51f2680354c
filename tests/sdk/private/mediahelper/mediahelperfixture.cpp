/*
 * Brings the process-wide signalling facade, engine and media helper into a known state before a
 * case and lets go of them afterwards. Periods are configured before the helper is first fetched,
 * and the helper is then pointed at the local server and the case's own receiver. The log-in and
 * the waits build on that state: they poll the helper or the receiver until a condition holds or
 * the limit passes.
 */
#include "mediahelperfixture.h"

#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "avetestcontrol.h"
#include "private/mediasdkparts.h"
#include "localserverfixture.h"

namespace zvtest {

void MediaHelperTest::SetUp() {
    MediaServerFixture::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it must be looked for
    // here.
    if (HasFatalFailure()) return;
    // A refused configuration is acceptable when the periods already in force are the wanted ones,
    // as when an earlier case set them.
    if (!avetest::configureTimings(engineTimings()))
        ASSERT_TRUE(avetest::timings() == engineTimings()) << "the engine was used with other periods before the case";
    avetest::reset();
    zuva::ZuvaLog::getInstance()->setIsTest(true);
    zuva::ZvSignalSdk* signal = zuva::ZvSignalSdk::getInstance();
    signal->setCustomServer(selectUrl(*server));
    signal->initSdk(kOrganizationKey, kVersionNumber, "");
    ASSERT_TRUE(zuva::MediaSdkParts::configure(helperTimings())) << "the media helper was made before the case";
    helper = zuva::ZvMediaHelper::getInstance();
    helper->setServerAddr(serviceUrl());
    helper->setMainSdk(&receiver);
}

void MediaHelperTest::TearDown() {
    // The helper is still null when the set-up ended early. The receiver is a member of the
    // fixture and must be detached, because the helper lives on after it.
    if (helper) {
        helper->stopSpeed();
        helper->setMainSdk(nullptr);
    }
    zuva::ZvSignalSdk::getInstance()->disconnect();
    MediaServerFixture::TearDown();
}

void MediaHelperTest::login(const std::string& userId, const std::string& roomId) {
    zuva::ZvSignalSdk* signal = zuva::ZvSignalSdk::getInstance();
    signal->login(userId, &loggedIn);
    ASSERT_TRUE(loggedIn.waitOutcome(milliseconds(15000)));
    ASSERT_EQ(loggedIn.successes, 1);
    // Without a room the user stays logged in only.
    if (roomId.empty()) return;
    zuva::User self;
    self.setUserId(userId);
    self.setUserNickName("Nick " + userId);
    signal->joinRoom(self, roomId, "Room " + roomId, &joined);
    ASSERT_TRUE(joined.waitOutcome(milliseconds(15000)));
    ASSERT_EQ(joined.successes, 1);
}

zuva::ZvMediaHelper::Timings MediaHelperTest::shortTimings() {
    zuva::ZvMediaHelper::Timings timings;
    timings.serverListRetryDelay = milliseconds(50);
    timings.burstSeconds = 1;
    timings.speed = {kShortWaitMs, kShortWaitMs};
    return timings;
}

zuva::ZvServerInfo MediaHelperTest::relay(int index) const { return {"127.0.0." + std::to_string(index), mediaPort()}; }

zuva::ZvServerList MediaHelperTest::relays() const { return {relay(1), relay(2), relay(3)}; }

bool MediaHelperTest::waitReceivedPublish(const zuva::ZvServerList& expected, milliseconds limit) const {
    return waitFor([&] { return helper->serverLists().received().publish == expected; }, limit);
}

bool MediaHelperTest::waitSpeedIdle(milliseconds limit) const {
    return waitFor([&] { return !helper->isSpeedRunning(); }, limit);
}

bool MediaHelperTest::waitSpeedResults(size_t n, milliseconds limit) const {
    return waitFor([&] { return receiver.speedCount() >= n; }, limit);
}

std::string hostsText(const zuva::ZvServerList& list) {
    std::string text;
    for (const zuva::ZvServerInfo& server : list) {
        // The separator goes before each entry but the first, so an empty list gives an empty
        // text.
        text += (text.empty() ? "" : " ") + server.host + ":" + std::to_string(server.port);
    }
    return text;
}

std::string addressText(const zuva::ZvAddressList& list) {
    std::string text;
    for (const std::string& address : list) text += (text.empty() ? "" : " ") + address;
    return text;
}

}  // namespace zvtest
