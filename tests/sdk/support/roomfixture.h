#pragma once

// Fixtures that fill the manager holder with stand-ins around the room HTTP stand-in, which is the
// selected HTTP server (through the process-wide server selection) and takes the event log's
// uploads too. Tests get the SDK headers these stand-ins work with from here.

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "httpstandin.h"
#include "journal.h"
#include "recorders.h"
#include "roomfakes.h"
#include "sockets.h"
#include "waitfor.h"

namespace zvtest {

using namespace std::chrono_literals;

// The room HTTP service is played by the HTTP stand-in.
using RoomService = HttpStandIn;

// A member's user_extend text: its user id, nickname and role.
std::string memberProfile(const std::string& userId, const std::string& nickname, int role = 2);

// Makes 127.0.0.1 the selected HTTP server of the process-wide server selection, at the port that
// `port` gives each time the selection is read. setServerStateSource(nullptr) undoes it.
void selectLoopbackHttpServer(std::function<int()> port);

// The room stand-in as the selected HTTP server, the log and connect managers as stand-ins.
// useDeadServer() points the room calls at a port where nothing listens, so every transfer fails;
// useLiveServer() undoes it.
class RoomServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void useDeadServer() { httpPort = dead; }
    void useLiveServer() { httpPort = service.port(); }
    std::string baseUrl() const;

    Journal journal;
    RoomService service;
    const int dead = refusedPort();
    std::atomic<int> httpPort{0};
    FakeConnect connect;
    LogCapture logs;
    zuva::LogManagerBase logManager;
};

// For the room-state and stream managers: a user manager whose membership the test sets.
class RoomStateFixture : public RoomServiceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeUsers users;
};

// For the user manager and the managers beside it: the remote-call, stream, room-state, chat and
// package managers as recorders writing to the journal.
class RoomFixture : public RoomServiceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A join reply member entry.
    static Json::Value member(const std::string& sessionId, const std::string& userId, int role = 2);

    FakeRpc rpc{journal};
    FakeStream stream{journal};
    FakeStatus status{journal};
    FakeChat chat{journal};
    FakePkg pkg{journal};
};

}  // namespace zvtest
