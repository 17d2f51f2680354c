/*
 * Drives the log through its process-wide facade and checks how the environment picks its starting
 * mode. The first two tests share the one instance, so the address, the room and the mode set by
 * one are still there for the next. Each therefore switches test mode off to work and ends by
 * switching it on again.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Sdk/utils/zuvalog.h"
#include "eventlog_support.h"

using zuva::ZuvaLog;
using zuva::ZuvaLogPrivate;
using namespace zvtest;

TEST(ZuvaLogFacadeTest, OneInstanceForwardsToItsState) {
    ZuvaLog* log = ZuvaLog::getInstance();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log, ZuvaLog::getInstance());

    LogSink sink;
    log->setIsTest(false);  // the suites start the process-wide log in test mode
    log->setLogUrl(sink.url());
    log->setClientVersionNum("612");
    log->setRoomInfo("room-1", "Physics", 1);
    log->setUserInfo("user-1", "Bo");
    log->logError(1001, "join failed");
    log->logInfo(616, "plugged", true);
    log->log(5, 2, "web", "explicit", "u9", "r9");
    ASSERT_TRUE(sink.waitForRecordOf(1001));
    ASSERT_TRUE(sink.waitForRecordOf(616));
    // No call above names code 500: setUserInfo records it by itself.
    ASSERT_TRUE(sink.waitForRecordOf(500));
    ASSERT_TRUE(sink.waitForRecordOf(5));
    const Json::Value record = sink.recordsOf(1001).front();
    EXPECT_EQ(record["room_id"].asString(), "room-1");
    EXPECT_EQ(record["user_name"].asString(), "Bo");
    EXPECT_EQ(record["versionNum"].asString(), "612");
    EXPECT_EQ(sink.recordsOf(5).front()["sdk"].asString(), "web");

    log->setIsTest(true);
    log->logError(1002, "not sent");
    log->setIsTest(false);
    // The marker is logged after 1002, so its arrival gives a wrongly sent 1002 time to show up.
    log->logError(1003, "marker");
    ASSERT_TRUE(sink.waitForRecordOf(1003));
    EXPECT_TRUE(sink.recordsOf(1002).empty());
    log->setIsTest(true);  // the sink goes away with this test
}

TEST(ZuvaLogFacadeTest, FileAndIdThroughTheFacade) {
    TempDir dir;
    ZuvaLog* log = ZuvaLog::getInstance();
    log->setIsTest(false);
    log->setLogUrl("http://127.0.0.1:1/v1/clientproducer/pushdata");  // nobody listens: uploads just fail
    log->setLogFile(dir.file("sdk.log"));
    log->setServerTime(1551794529);
    log->logError(1, "to the file");
    log->closeLog();
    EXPECT_NE(readFile(dir.file("sdk.log")).find("to the file"), std::string::npos);
    // 32 hex digits and four hyphens.
    EXPECT_EQ(readFile(dir.file(".uuid")).size(), 36u);
    log->setIsTest(true);
}

TEST(ZuvaLogFacadeTest, EnvironmentSwitchesTheProcessWideLogToTestMode) {
    const char* saved = std::getenv(ZuvaLogPrivate::kTestModeVariable);
    // Copied because setenv and unsetenv below may invalidate the pointer getenv returned.
    const std::string savedValue = saved ? saved : "";

    struct Case {
        const char* value;  // null: unset
        bool isTest;
    };
    // Unset, empty and "0" leave test mode off; "1" and "yes" both turn it on.
    for (const Case& c :
         {Case{nullptr, false}, Case{"1", true}, Case{"yes", true}, Case{"0", false}, Case{"", false}}) {
        if (c.value) {
            setenv(ZuvaLogPrivate::kTestModeVariable, c.value, 1);
        } else {
            unsetenv(ZuvaLogPrivate::kTestModeVariable);
        }
        EXPECT_EQ(ZuvaLogPrivate::defaultOptions().isTest, c.isTest) << (c.value ? c.value : "(unset)");
    }
    // The old pointer is just compared with null here, which tells a variable that was unset from
    // one that was empty.
    if (saved) {
        setenv(ZuvaLogPrivate::kTestModeVariable, savedValue.c_str(), 1);
    } else {
        unsetenv(ZuvaLogPrivate::kTestModeVariable);
    }
}
