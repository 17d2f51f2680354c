// Network notices through the observer's status seam, the reachability rule, and the camera lines.

#include "private/network/zvnetworkdevicenotify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "journal.h"
#include "private/network/zvcameramonitor.h"
#include "private/network/zvreachability.h"

namespace {

using zuva::ZvDefaultRoute;
using zuva::ZvLinkState;
using zuva::ZvNetworkDeviceNotify;
using zuva::ZvReachability;

// The platform observer with the status the test sets.
class SetStatusObserver : public ZvNetworkImpl {
public:
    // The status is shared because the observer moves into the notifier, after which the test can
    // reach it only through its own pointer. Inside the initializer's parentheses the name means
    // the parameter, not the member.
    explicit SetStatusObserver(std::shared_ptr<std::atomic<int>> status) : status(std::move(status)) {}
    int networkStatus() override { return status->load(); }

private:
    std::shared_ptr<std::atomic<int>> status;
};

// Turns each notice into one journal word, so a test can compare the whole sequence and not just
// the counts.
class RecordingNetworkListener : public zuva::ZvNetworkListener, public zvtest::Journal {
public:
    void networkDisconnect() override { add("disconnect"); }
    void networkConnect() override { add("connect"); }
};

}  // namespace

TEST(ZvNetworkDeviceNotifyTest, StatusDownDisconnectsAndUpConnects) {
    auto status = std::make_shared<std::atomic<int>>(0);
    RecordingNetworkListener listener;
    // The notifier takes ownership of the observer; the test keeps only the shared status.
    ZvNetworkDeviceNotify notify(std::make_unique<SetStatusObserver>(status));
    EXPECT_TRUE(notify.isConnected());

    notify.netChanged();  // no listener yet
    EXPECT_EQ(listener.size(), 0u);

    notify.addListener(&listener);
    *status = -1;
    notify.netChanged();
    *status = 0;
    notify.netChanged();
    *status = 5;  // anything but -1 is connected
    notify.netChanged();
    // Two connects in a row are right here: calling netChanged directly gives a notice per call,
    // even when the status before was connected too (0, then 5).
    EXPECT_EQ(listener.all(), (std::vector<std::string>{"disconnect", "connect", "connect"}));
    EXPECT_TRUE(notify.isConnected());

    notify.removeListener();
    *status = -1;
    notify.netChanged();
    // The size stays at the three notices from above, so the removed listener heard nothing of the
    // last drop.
    EXPECT_EQ(listener.size(), 3u);
}

TEST(ZvReachabilityTest, ADefaultRouteThroughAnUpNonLoopbackInterface) {
    // The values are the interface index, whether it is up, and whether it is the loopback. The
    // index is what a route's hops refer to.
    const ZvLinkState loopback{1, true, true};
    const ZvLinkState ethernetUp{2, true, false};
    // Shares index 2 with ethernetUp, so a row lists one or the other and the route {2} changes
    // its meaning with it.
    const ZvLinkState ethernetDown{2, false, false};
    const ZvLinkState wifiUp{3, true, false};
    struct Case {
        const char* what;
        std::vector<ZvLinkState> links;
        // In the rows the outer braces hold the routes, the next ones a route and the innermost
        // its hop indexes: {{{2, 3}}} is one route with two hops, while {{{}}} is one route with
        // none.
        std::vector<ZvDefaultRoute> routes;
        ZvReachability::Status expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, ZvReachability::NotReachable},
        {"up without a default route", {loopback, ethernetUp}, {}, ZvReachability::NotReachable},
        {"default route through it", {loopback, ethernetUp}, {{{2}}}, ZvReachability::Reachable},
        {"default route through a down link", {loopback, ethernetDown}, {{{2}}}, ZvReachability::NotReachable},
        {"default route through the loopback", {loopback, ethernetUp}, {{{1}}}, ZvReachability::NotReachable},
        {"default route through an unknown link", {loopback, ethernetUp}, {{{9}}}, ZvReachability::NotReachable},
        {"multipath with one usable hop", {loopback, ethernetDown, wifiUp}, {{{2, 3}}}, ZvReachability::Reachable},
        {"route without an interface", {ethernetUp}, {{{}}}, ZvReachability::NotReachable},
    };
    for (const Case& c : cases) EXPECT_EQ(ZvReachability::statusOf(c.links, c.routes), c.expected) << c.what;
}

TEST(ZvReachabilityTest, NotifierStartsAndStopsAndAnswersNow) {
    auto reachability = ZvReachability::reachabilityForInternetConnection();
    ASSERT_TRUE(reachability->startNotifier([] {}));
    const auto status = reachability->currentReachabilityStatus();
    // The real state of the machine decides which of the two it is, so the test accepts both and
    // checks only that an answer comes.
    EXPECT_TRUE(status == ZvReachability::Reachable || status == ZvReachability::NotReachable);
    reachability->stopNotifier();
    reachability->stopNotifier();  // twice is harmless
}

TEST(ZvCameraMonitorTest, LinesForConnectAndDisconnectOnly) {
    EXPECT_EQ(zuva::ZvCameraMonitor::noticeText("add", "/dev/video0"), "camera connect/dev/video0");
    EXPECT_EQ(zuva::ZvCameraMonitor::noticeText("remove", "/dev/video2"), "camera disconnect/dev/video2");
    // An action other than add or remove gives an empty text, meaning there is no line to write.
    EXPECT_EQ(zuva::ZvCameraMonitor::noticeText("change", "/dev/video0"), "");
    zuva::ZvCameraMonitor monitor;
    // Starting may fail where the machine offers no device events, so the running state is checked
    // only after a success. The last expectation holds on both paths: not started, or started and
    // stopped.
    if (monitor.start()) {
        EXPECT_TRUE(monitor.running());
        monitor.stop();
    }
    EXPECT_FALSE(monitor.running());
}
