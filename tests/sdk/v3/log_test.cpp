/*
 * Checks how a log line travels from ZuvaSDK::info, ZuvaSDK::errorLog and ZV_INFO to standard
 * error and to the listeners of the list that ZuvaSDKManager::logManager points to. The SdkLogLine
 * fixture puts its own list into that static pointer for one test; the SdkLogLineBeforeInit tests
 * need the pointer to be null. Tests that log wrap the calls in a stderr capture, and each capture
 * must end before the next begins, because gtest allows one at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"
#include "recorders.h"

using namespace zuva;

namespace {

// The lines a listener took in.
class RecordingLogListener : public zvtest::LogCapture {
public:
    // Returned by value, so a test works on a snapshot of the lines.
    std::vector<std::string> taken() const { return all(); }
};

// Installs a log list as start-up would and removes it again.
class SdkLogLine : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs on top of a list
        // that was left installed.
        ASSERT_EQ(ZuvaSDKManager::logManager, nullptr);
        ZuvaSDKManager::logManager = &logs;
    }
    // Runs before the fixture is destroyed, so the static pointer is cleared while logs still
    // exists.
    void TearDown() override { ZuvaSDKManager::logManager = nullptr; }

    LogManagerBase logs;
};

}  // namespace

TEST(SdkLogLineBeforeInit, WritesToStandardErrorOnly) {
    ASSERT_EQ(ZuvaSDKManager::logManager, nullptr);
    testing::internal::CaptureStderr();
    ZuvaSDK::info("a.cpp", 12, "f", "x");
    ZuvaSDK::errorLog("plain");
    // The info text carries its own line feed and standard error adds one more, hence the blank
    // line before plain.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file:a.cpp line:12 function:f msg:x\n\nplain\n");
}

TEST(SdkLogLineBeforeInit, HolderDefaults) {
    EXPECT_EQ(ZuvaSDKManager::version.versionCode, 6);
    EXPECT_EQ(ZuvaSDKManager::version.versionType, 0);
    EXPECT_EQ(ZuvaSDKManager::organizationCipher, "");
    EXPECT_EQ(ZuvaSDKManager::connectManager, nullptr);
    EXPECT_EQ(ZuvaSDKManager::secretStatusManagerListener, nullptr);
    ZuvaSDKVersion version(42);
    EXPECT_EQ(version.versionCode, 42);
    EXPECT_EQ(version.versionType, 0);
}

TEST_F(SdkLogLine, LineFormatsTable) {
    struct Case {
        const char* file;
        int line;
        const char* function;
        std::string msg;
        std::string expected;  // what listeners get; standard error gets one more line feed
    };
    // Null file and function print as nothing, line -1 prints as it is, and %s and %n come through
    // unchanged, so the message must not serve as a format string.
    const Case cases[] = {
        {"a.cpp", 12, "f", "x", "file:a.cpp line:12 function:f msg:x\n"},
        {"/src/Sdk/v3/manager/rpcmanager.cpp", -1, "operator()", "RpcManager:failed retry",
         "file:/src/Sdk/v3/manager/rpcmanager.cpp line:-1 function:operator() msg:RpcManager:failed retry\n"},
        {"", 0, "", "", "file: line:0 function: msg:\n"},
        {nullptr, 3, nullptr, "m", "file: line:3 function: msg:m\n"},
        {"b.cpp", 1, "g", "with %s and %n inside", "file:b.cpp line:1 function:g msg:with %s and %n inside\n"},
    };
    RecordingLogListener first, second;
    logs.addListener(&first);
    logs.addListener(&second);
    for (const Case& c : cases) {
        // A new capture for each case compares its output alone, while both listeners gather the
        // lines of all cases for one comparison after the loop.
        testing::internal::CaptureStderr();
        ZuvaSDK::info(c.file, c.line, c.function, c.msg);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected + "\n");
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.expected);
    EXPECT_EQ(first.taken(), expected);
    EXPECT_EQ(second.taken(), expected);
}

TEST_F(SdkLogLine, ErrorLogGivesListenersTheTextWithoutLineFeed) {
    RecordingLogListener listener;
    logs.addListener(&listener);
    testing::internal::CaptureStderr();
    ZuvaSDK::errorLog("broken");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "broken\n");
    EXPECT_EQ(listener.taken(), std::vector<std::string>{"broken"});
}

TEST_F(SdkLogLine, MacroNamesTheCaller) {
    RecordingLogListener listener;
    logs.addListener(&listener);
    testing::internal::CaptureStderr();
    ZV_INFO("hello");
    // Called to end the capture; the text is not needed.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(listener.taken().size(), 1u);
    const std::string line = listener.taken()[0];
    // Leaves out the directory and the line number, so moving the test does not break the check.
    // The function is TestBody because gtest puts a test's body into a method of that name.
    EXPECT_NE(line.find("log_test.cpp line:"), std::string::npos) << line;
    EXPECT_NE(line.find(" function:TestBody msg:hello\n"), std::string::npos) << line;
}

TEST_F(SdkLogLine, SecretsNeverReachStandardErrorOrListeners) {
    const std::string token = "3f2a9c1e-token-do-not-log";
    RecordingLogListener listener;
    logs.addListener(&listener);
    testing::internal::CaptureStderr();
    ZuvaSDK::info("m.cpp", 1, "post",
                  "UserManager: getNetUser:{\"session_id\":\"s1\",\"session_token\":\"" + token + "\"}");
    ZuvaSDK::errorLog("subscribe {\"organization_cipher\":\"" + token + "\"}");
    const std::string accessKey = "ak-7d6c5b-do-not-log";
    const std::string rtmpKey = "rtmp-4e3d2c-do-not-log";
    const std::string ticket = "ST-2b1a0f-do-not-log";
    const std::string bearer = "bearer-8e7f6a-do-not-log";
    // Covers further spellings: a JSON member, key=value, key: value and an Authorization header.
    ZuvaSDK::info("u.cpp", 2, "upload",
                  "{\"AccessKeyId\":\"" + accessKey + "\"} rtmp_key=" + rtmpKey + " ticket: " + ticket +
                      " header Authorization: Bearer " + bearer);
    ZuvaSDK::errorLog("retry with Bearer " + bearer);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const std::string& secret : {token, accessKey, rtmpKey, ticket, bearer}) {
        EXPECT_EQ(err.find(secret), std::string::npos) << err;
        for (const std::string& line : listener.taken()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // The value is masked while its key and quotes stay.
    EXPECT_NE(err.find("\"session_token\":\"***\""), std::string::npos) << err;
    for (const std::string& line : listener.taken()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(SdkLogLine, ThrowingListenerDoesNotStopTheLineOrTheOthers) {
    struct Throwing : LogListener {
        void onLogRecv(const Log&) override { throw std::runtime_error("listener failed"); }
    } throwing;
    RecordingLogListener after;
    // Registered first, so its exception comes before the other listener has had its turn.
    logs.addListener(&throwing);
    logs.addListener(&after);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ZuvaSDK::info("a.cpp", 1, "f", "x"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(after.taken().size(), 1u);
}

TEST_F(SdkLogLine, ListenersOnManyThreads) {
    RecordingLogListener listener;
    logs.addListener(&listener);
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) ZuvaSDK::info("t.cpp", t, "run", std::to_string(i));
        });
    }
    // All writers must be done before the lines are counted: 4 threads times 50 lines gives 200.
    for (auto& thread : threads) thread.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(listener.taken().size(), 200u);
}
