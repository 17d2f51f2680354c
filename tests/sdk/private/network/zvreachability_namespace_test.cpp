// The reachability notices for real, in a network namespace of a forked child: a dummy link (or a
// veth pair) with a default route brought up and down gives one notice per change of the status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "private/network/zvnetworkdevicenotify.h"
#include "programs.h"
#include "waitfor.h"

namespace {

constexpr int kSkipped = 77;
constexpr const char* kIpProgram = "/usr/sbin/ip";

class CountingListener : public zuva::ZvNetworkListener {
public:
    void networkDisconnect() override { ++disconnects; }
    void networkConnect() override { ++connects; }
    std::atomic<int> disconnects{0};
    std::atomic<int> connects{0};
};

bool ip(const std::vector<std::string>& args) {
    std::vector<std::string> command = {kIpProgram};
    command.insert(command.end(), args.begin(), args.end());
    std::string output;
    return zvtest::runProgramOutput(command, {}, output) == 0;
}

// Runs in the child: writes what went wrong to `report` and returns the exit code.
int runInNamespace(FILE* report) {
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(report, "the kernel refuses a network namespace here");
        return kSkipped;
    }
    // A dummy link, or where the kernel lacks them one end of a veth pair whose other end is up
    // (so that it has a carrier).
    const bool dummy = ip({"link", "add", "zvdummy0", "type", "dummy"});
    const bool veth = dummy || (ip({"link", "add", "zvdummy0", "type", "veth", "peer", "name", "zvpeer0"}) &&
                                ip({"link", "set", "zvpeer0", "up"}));
    if (!ip({"link", "set", "lo", "up"}) || !veth) {
        std::fprintf(report, "neither a dummy link nor a veth pair can be made here");
        return kSkipped;
    }
    CountingListener listener;
    zuva::ZvNetworkDeviceNotify notify(std::make_unique<ZvNetworkImpl>());
    notify.addListener(&listener);
    const zvtest::milliseconds limit(10000);

    // Up with an address but no default route: not reachable yet, so no notice.
    if (!ip({"addr", "add", "10.77.0.2/24", "dev", "zvdummy0"}) || !ip({"link", "set", "zvdummy0", "up"})) {
        std::fprintf(report, "the dummy link did not come up");
        return 1;
    }
    if (!ip({"route", "add", "default", "via", "10.77.0.1", "dev", "zvdummy0"})) {
        std::fprintf(report, "no default route");
        return 1;
    }
    if (!zvtest::waitFor([&] { return listener.connects == 1; }, limit)) {
        std::fprintf(report, "no connect notice after the default route (connects %d, disconnects %d)",
                     listener.connects.load(), listener.disconnects.load());
        return 1;
    }
    if (!ip({"link", "set", "zvdummy0", "down"})) {
        std::fprintf(report, "the dummy link did not go down");
        return 1;
    }
    if (!zvtest::waitFor([&] { return listener.disconnects == 1; }, limit)) {
        std::fprintf(report, "no disconnect notice after the link went down");
        return 1;
    }
    // Messages that change nothing (an address on the down link) give no notice.
    ip({"addr", "add", "10.78.0.2/24", "dev", "zvdummy0"});
    ip({"link", "set", "zvdummy0", "mtu", "1400"});
    zvtest::waitFor([] { return false; }, zvtest::milliseconds(300));
    if (listener.connects != 1 || listener.disconnects != 1) {
        std::fprintf(report, "notices per message instead of per change (connects %d, disconnects %d)",
                     listener.connects.load(), listener.disconnects.load());
        return 1;
    }
    return 0;
}

}  // namespace

TEST(ZvReachabilityNamespaceTest, OneNoticePerChangeOfADummyLinkWithADefaultRoute) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace";
    if (::access(kIpProgram, X_OK) != 0) GTEST_SKIP() << kIpProgram << " is not installed (iproute2)";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        FILE* report = ::fdopen(pipeFds[1], "w");
        const int code = runInNamespace(report);
        std::fclose(report);
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
    if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << message;
    EXPECT_EQ(WEXITSTATUS(status), 0) << message;
}
