/*
 * Checks the addresses that the shared Url object builds from its settings and from a state
 * callback that supplies the selected server. The server selection address comes from a custom
 * server if one is set, otherwise from the main or the fallback host. Room addresses are built
 * from the state afresh on each call. Since the object is shared, the fixture resets it around
 * each test.
 */
#include "Sdk/utils/url.h"

#include <gtest/gtest.h>

#include <string>

using zuva::Url;

namespace {

class UrlTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Puts back each setting the tests change. It runs before a test as well as after it, so a
    // test does not depend on what ran earlier in the process.
    static void reset() {
        Url* url = Url::getInstance();
        url->setServerStateSource(nullptr);
        url->setCustomServer("");
        url->setSelectHost(Url::kDefaultSelectHost);
        url->setSelectFallbackHost(Url::kDefaultSelectFallbackHost);
    }

    static void useState(const std::string& ip, int port, bool fallback) {
        // The values are captured by copy because Url calls the function after useState has
        // returned, when references to its parameters would dangle.
        Url::getInstance()->setServerStateSource([=] {
            Url::ServerState s;
            s.httpIp = ip;
            s.httpPort = port;
            s.useFallbackBase = fallback;
            return s;
        });
    }
};

}  // namespace

TEST_F(UrlTest, ServerSelectUsesBuiltInHostsByDefault) {
    useState("", 0, false);
    EXPECT_EQ(Url::getInstance()->serverSelect(),
              std::string("https://") + Url::kDefaultSelectHost + "/zuva/signaling/server/select.do");
    useState("", 0, true);
    EXPECT_EQ(Url::getInstance()->serverSelect(),
              std::string("https://") + Url::kDefaultSelectFallbackHost + "/zuva/signaling/server/select.do");
}

TEST_F(UrlTest, BuiltInHostsAreSettings) {
    Url::getInstance()->setSelectHost("select.school.test");
    // The port is part of the host text and ends up in the address unchanged.
    Url::getInstance()->setSelectFallbackHost("127.0.0.1:18080");
    useState("", 0, false);
    EXPECT_EQ(Url::getInstance()->serverSelect(), "https://select.school.test/zuva/signaling/server/select.do");
    useState("", 0, true);
    EXPECT_EQ(Url::getInstance()->serverSelect(), "https://127.0.0.1:18080/zuva/signaling/server/select.do");
}

TEST_F(UrlTest, CustomServerIsUsedWholeWhateverTheFallbackToggle) {
    Url::getInstance()->setCustomServer("http://127.0.0.1:9000/server/select.do");
    for (bool fallback : {false, true}) {
        useState("", 0, fallback);
        EXPECT_EQ(Url::getInstance()->serverSelect(), "http://127.0.0.1:9000/server/select.do");
    }
    EXPECT_EQ(Url::getInstance()->getCustomServer(), "http://127.0.0.1:9000/server/select.do");
    // An empty text switches the custom server off, and the built-in host applies again.
    Url::getInstance()->setCustomServer("");
    useState("", 0, false);
    EXPECT_EQ(Url::getInstance()->serverSelect(),
              std::string("https://") + Url::kDefaultSelectHost + "/zuva/signaling/server/select.do");
}

TEST_F(UrlTest, RoomUrlsFollowTheSelectionOnEveryCall) {
    Url* url = Url::getInstance();
    // With no state source the host is empty and the port 0, so callers get this unusable address
    // and not an empty text.
    EXPECT_EQ(url->sdkBaseUrl(), "http://:0/");  // before any selection
    useState("10.0.0.5", 8080, false);
    EXPECT_EQ(url->sdkBaseUrl(), "http://10.0.0.5:8080/");
    // assistOk takes the host from its argument but the port from the current state, while
    // roomSubscribe takes both from its arguments. After the state changes below, only the port of
    // assistOk follows.
    EXPECT_EQ(url->assistOk("10.0.0.9"), "http://10.0.0.9:8080/assist/ok.do");
    EXPECT_EQ(url->roomSubscribe("10.0.0.7", 9090), "http://10.0.0.7:9090/session/subscribe.do");
    useState("10.0.0.6", 8081, false);
    EXPECT_EQ(url->sdkBaseUrl(), "http://10.0.0.6:8081/");
    EXPECT_EQ(url->assistOk("10.0.0.9"), "http://10.0.0.9:8081/assist/ok.do");
}
