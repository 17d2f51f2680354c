#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Sdk/v3/manager/usermanager.h"
#include "roomfixture.h"

namespace zvtest {

constexpr const char* kJoinPath = "room/user/add.do";
constexpr const char* kSelectPath = "room/user/select.do";
constexpr const char* kUpdatePath = "room/user/update.do";
constexpr const char* kLeavePath = "room/user/delete.do";
constexpr const char* kRoom = "room-1";
constexpr const char* kProfile = R"({"user_id":"me","role":2})";

// A user manager in the holder, with a recording listener, against the room stand-in.
class UserManagerFixture : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        remakeUsers(shortTimings());
    }

    // Join retries, the wait for a session and the re-join watchdog at short periods.
    static zuva::UserManager::Timings shortTimings() {
        zuva::UserManager::Timings timings;
        timings.joinRetryDelay = std::chrono::milliseconds(200);
        timings.connectPollInterval = std::chrono::milliseconds(200);
        timings.rejoinWatchdogMs = 600;
        return timings;
    }

    // The user manager made again with other timings.
    void remakeUsers(const zuva::UserManager::Timings& timings) {
        users.reset();
        userTimings = timings;
        users = std::make_unique<zuva::UserManager>(timings);
        zuva::ZuvaSDKManager::userManager = users.get();
        zuva::ZuvaSDKManager::secretUserManagerListener = users.get();
        users->addListener(&listener);
    }

    void TearDown() override {
        users.reset();
        zuva::ZuvaSDKManager::userManager = nullptr;
        zuva::ZuvaSDKManager::secretUserManagerListener = nullptr;
        RoomFixture::TearDown();
    }

    // A join reply holding the members.
    static std::string joinReply(const std::vector<Json::Value>& members) {
        Json::Value reply(Json::objectValue);
        reply["errorcode"] = 0;
        reply["user_list"] = Json::Value(Json::arrayValue);
        for (const Json::Value& entry : members) reply["user_list"].append(entry);
        return zuva::json::write(reply);
    }

    // Joins the room with the reply and waits until it has been handed out.
    void joinWith(const std::string& reply) {
        service.reply(kJoinPath, reply);
        const size_t ends = journal.count("loginEnd");
        users->login(kRoom, kProfile, &joinReceipt);
        ASSERT_TRUE(journal.waitCount("loginEnd", ends + 1));
        ASSERT_TRUE(users->isLogin());
    }

    zuva::UserInBean inBean(const std::string& sessionId, const std::string& userId, int role = 2) const {
        return zuva::UserInBean(zuva::json::write(member(sessionId, userId, role)));
    }

    void setTotal(int64_t total) {
        users->onSecretUserNumChanged(zuva::NumBean(R"({"value":)" + std::to_string(total) + "}"));
    }

    RecordingUserListener listener{journal};
    // Receipts outlive the manager: a join still waiting hears onError when the manager ends.
    CountingReceipt joinReceipt;
    CountingReceipt receipt;
    zuva::UserManager::Timings userTimings;
    std::unique_ptr<zuva::UserManager> users;
};

}  // namespace zvtest
