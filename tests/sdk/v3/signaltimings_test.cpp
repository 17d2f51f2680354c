// The "name=milliseconds,..." text that test programs hand the signalling side.
#include "Sdk/signaltimings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using std::chrono::milliseconds;
using zuva::SignalSdkTimings;

// Each row sets one name and reads back the one field it should land in, so a name wired to the
// wrong field fails on its own row.
TEST(SignalTimingsText, EachTransferTimeOutReachesItsClass) {
    struct Case {
        const char* text;
        // Some fields are plain numbers and others chrono durations; the reader turns both into
        // long long, so one comparison serves all rows.
        std::function<long long(const SignalSdkTimings&)> read;
    };
    const Case cases[] = {
        {"selectTimeoutMs=210", [](const SignalSdkTimings& t) { return t.net.selectTimeoutMs; }},
        {"privateProbeTimeoutMs=220", [](const SignalSdkTimings& t) { return t.net.privateProbeTimeoutMs; }},
        {"publicProbeTimeoutMs=230", [](const SignalSdkTimings& t) { return t.net.publicProbeTimeoutMs; }},
        {"subscribeTimeoutMs=240", [](const SignalSdkTimings& t) { return t.connect.subscribeTimeoutMs; }},
        {"rpcResendMs=250", [](const SignalSdkTimings& t) { return t.rpc.resendDelay.count(); }},
        {"rpcRoomPollMs=260", [](const SignalSdkTimings& t) { return t.rpc.roomPollInterval.count(); }},
        {"rpcAfterJoinMs=270", [](const SignalSdkTimings& t) { return t.rpc.afterJoinDelay.count(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each row, so a value left by an earlier text cannot be mistaken for this
        // one's.
        SignalSdkTimings timings;
        std::string why;
        ASSERT_TRUE(zuva::parseSignalTimings(c.text, timings, why)) << why;
        const std::string text = c.text;
        // The expected number comes from the text itself: in selectTimeoutMs=210 the equals sign
        // is at index 15, so the part from 16 on is 210.
        EXPECT_EQ(std::stoll(text.substr(text.find('=') + 1)), c.read(timings));
    }
}

// One name fans out to six separate fields; a manager left out would not read 300.
TEST(SignalTimingsText, OneRoomCallTimeOutForEveryRoomManager) {
    SignalSdkTimings timings;
    std::string why;
    ASSERT_TRUE(zuva::parseSignalTimings("roomCallTimeoutMs=300", timings, why)) << why;
    for (const milliseconds value :
         {timings.user.roomCallTimeout, timings.stream.roomCallTimeout, timings.status.roomCallTimeout,
          timings.chat.roomCallTimeout, timings.rpc.roomCallTimeout, timings.pkg.roomCallTimeout}) {
        EXPECT_EQ(300, value.count());
    }
}

TEST(SignalTimingsText, DefaultsAreTheProductsAndABadTextChangesNothing) {
    SignalSdkTimings timings;
    EXPECT_EQ(5000, timings.net.selectTimeoutMs);
    EXPECT_EQ(1000, timings.net.privateProbeTimeoutMs);
    EXPECT_EQ(5000, timings.net.publicProbeTimeoutMs);
    EXPECT_EQ(5000, timings.connect.subscribeTimeoutMs);
    EXPECT_EQ(5000, timings.user.roomCallTimeout.count());
    EXPECT_EQ(1000, timings.rpc.resendDelay.count());
    // Zero, a negative number, a trailing letter, an unknown name and a missing value are each
    // refused with a reason. In the fourth text the first pair is good by itself, yet
    // selectTimeoutMs must still read 5000 and not 100: nothing is applied unless the whole text
    // is accepted.
    for (const char* bad : {"subscribeTimeoutMs=0", "subscribeTimeoutMs=-5", "subscribeTimeoutMs=1x",
                            "selectTimeoutMs=100,nope=5", "subscribeTimeoutMs"}) {
        SCOPED_TRACE(bad);
        std::string why;
        EXPECT_FALSE(zuva::parseSignalTimings(bad, timings, why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(5000, timings.connect.subscribeTimeoutMs);
        EXPECT_EQ(5000, timings.net.selectTimeoutMs);
    }
}

}  // namespace
