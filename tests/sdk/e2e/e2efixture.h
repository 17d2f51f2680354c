#pragma once

// The common frame of the end-to-end tests: a temporary log folder, the local server program and
// two members, alice and bob. When a test fails, each member's events and the ends of the logs are
// reported and the folder is kept.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2eharness.h"
#include "e2emember.h"

namespace e2e {

// TestBase: ::testing::Test or ::testing::TestWithParam<...>.
template <class TestBase>
class TwoMembersTest : public TestBase {
protected:
    // Starts the server (tcpOnly, quiet and mediaHosts as LocalServerProcess takes them) with its
    // log in a new folder /tmp/<folderPrefix>-XXXXXX, then the two members with the signalling
    // timings (empty: the product's).
    void startServerAndMembers(const std::string& folderPrefix, bool tcpOnly, bool quiet, int mediaHosts = 0,
                               const std::string& timings = kShortTimings) {
        std::string pattern = "/tmp/" + folderPrefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        logDir = pattern;
        server = std::make_unique<LocalServerProcess>(ZV_LOCALSERVER, tcpOnly, quiet, serverLog(), mediaHosts);
        ASSERT_TRUE(server->listening() && (mediaHosts == 0 || server->mediaPort > 0)) << tail(serverLog());
        alice = std::make_unique<Member>("alice", logDir, timings);
        bob = std::make_unique<Member>("bob", logDir, timings);
    }

    void TearDown() override {
        if (::testing::Test::HasFailure()) {
            for (Member* member : {alice.get(), bob.get()}) {
                if (!member) continue;
                std::string events;
                for (const std::string& line : member->driver.lines()) events += "  " + line + "\n";
                ADD_FAILURE() << member->userId << " saw:\n"
                              << events << "log " << member->logPath << " ends:\n"
                              << tail(member->logPath);
            }
            if (!logDir.empty()) ADD_FAILURE() << "server log ends:\n" << tail(serverLog());
        }
        alice.reset();
        bob.reset();
        server.reset();
        if (!::testing::Test::HasFailure() && !logDir.empty()) std::filesystem::remove_all(logDir);
    }

    std::string serverLog() const { return logDir + "/server.log"; }

    std::string logDir;
    std::unique_ptr<LocalServerProcess> server;
    std::unique_ptr<Member> alice;
    std::unique_ptr<Member> bob;
};

}  // namespace e2e
