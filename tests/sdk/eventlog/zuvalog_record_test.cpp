/*
 * Pins what the log writes: the members and time text of a record, the log file, the ID file
 * beside it, and the silence of test mode. The tests that log build a ZuvaLogPrivate of their own,
 * with the report timers off, so the records come from the calls the test makes. Uploads arrive on
 * their own time, so a test waits for an event code at the sink before it looks into the record.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "eventlog_support.h"

using zuva::ZuvaLogPrivate;
using namespace zvtest;

namespace {

// Turns a local date and time into epoch seconds, so the expected texts don't depend on the
// machine's time zone. tm counts years from 1900 and months from 0.
uint32_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    return static_cast<uint32_t>(std::mktime(&tm));
}

// Reads the names from the raw text because a parsed Json::Value hands them out sorted and would
// hide the order they were written in. Names inside a string value don't match, as their quotes
// are escaped there.
std::vector<std::string> memberNames(const std::string& objectText) {
    std::vector<std::string> names;
    const std::regex member("[{,]\"([A-Za-z_]+)\":");
    for (std::sregex_iterator it(objectText.begin(), objectText.end(), member), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

}  // namespace

TEST(ZuvaLogRecordTest, TimeTextShowsLocalTimeAndUnpaddedMilliseconds) {
    const uint32_t base = localSeconds(2019, 3, 5, 14, 2, 9);
    struct Case {
        int elapsedMs;
        const char* text;
    };
    // Whole seconds in the elapsed time carry over: 1009 ms turns :09 into :10 and leaves "-9",
    // not "-009". 51999 ms adds 51 to the 9 seconds, which makes 60 and so moves the minute to
    // 14:03:00.
    for (const Case& c :
         {Case{9, "2019-03-05 14:02:09-9"}, Case{0, "2019-03-05 14:02:09-0"}, Case{123, "2019-03-05 14:02:09-123"},
          Case{1009, "2019-03-05 14:02:10-9"}, Case{51 * 1000 + 999, "2019-03-05 14:03:00-999"}}) {
        EXPECT_EQ(ZuvaLogPrivate::timeText(base, std::chrono::milliseconds(c.elapsedMs)), c.text) << c.elapsedMs;
    }
}

TEST(ZuvaLogRecordTest, RecordCarriesTheContextInKeyOrder) {
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    log.setRoomInfo("room-7", "Maths", 2);
    log.setNameSpace("school");
    log.setSdk("linux");
    log.setClientVersionNum("6.1.2");
    log.setUserInfo("user-3", "Ann");
    log.setServerTime(localSeconds(2019, 3, 5, 14, 2, 9));
    log.logError(1004, "left");

    ASSERT_TRUE(sink.waitForRecordOf(1004));
    std::string body;
    // setUserInfo has sent an event 500 as well, and either may arrive first, so the body is
    // picked by its type.
    for (const std::string& b : sink.bodies()) {
        if (b.find("\"type\":1004") != std::string::npos) body = b;
    }
    ASSERT_EQ(body.front(), '[');
    EXPECT_EQ(memberNames(body),
              (std::vector<std::string>{"level", "msg", "namespace", "role", "room_id", "room_name", "sdk",
                                        "sdkVersion", "time", "type", "user_id", "user_name", "uuid", "versionNum"}));
    // The date takes ten characters, so the first space of the body has to be the one between date
    // and hour.
    EXPECT_EQ(body.find(' '), body.find("2019-03-05 14:02:") + 10) << "compact: the only space is in the time";
    EXPECT_EQ(body.find('\n'), std::string::npos);

    const Json::Value record = sink.recordsOf(1004).front();
    EXPECT_EQ(record["level"].asInt(), 2);
    EXPECT_EQ(record["msg"].asString(), "left");
    EXPECT_EQ(record["namespace"].asString(), "school");
    EXPECT_EQ(record["role"].asInt(), 2);
    EXPECT_EQ(record["room_id"].asString(), "room-7");
    EXPECT_EQ(record["room_name"].asString(), "Maths");
    EXPECT_EQ(record["sdk"].asString(), "linux");
    EXPECT_EQ(record["sdkVersion"].asString(), "");
    // The clock was set to :09 just before the record. Seconds from 09 to 19 pass, which leaves a
    // slow run about ten seconds.
    EXPECT_TRUE(std::regex_match(record["time"].asString(), std::regex("2019-03-05 14:02:(09|1\\d)-\\d{1,3}")))
        << record["time"].asString();
    EXPECT_EQ(record["user_id"].asString(), "user-3");
    EXPECT_EQ(record["user_name"].asString(), "Ann");
    // The ID comes with setLogFile, which this test doesn't call.
    EXPECT_EQ(record["uuid"].asString(), "");
    EXPECT_EQ(record["versionNum"].asString(), "6.1.2");
}

TEST(ZuvaLogRecordTest, DefaultsAndExplicitSource) {
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    log.setRoomInfo("room-own", "R", 1);
    // log() takes the sdk, user and room ID from its arguments, but the room name still comes from
    // the context. logError takes them all from the context, with "mac" and "zuva" where nothing
    // was set.
    log.log(77, 2, "web", "explicit", "user-x", "room-x");
    log.logError(78, "own");
    ASSERT_TRUE(sink.waitForRecordOf(77));
    ASSERT_TRUE(sink.waitForRecordOf(78));

    const Json::Value explicitRecord = sink.recordsOf(77).front();
    EXPECT_EQ(explicitRecord["sdk"].asString(), "web");
    EXPECT_EQ(explicitRecord["user_id"].asString(), "user-x");
    EXPECT_EQ(explicitRecord["room_id"].asString(), "room-x");
    EXPECT_EQ(explicitRecord["room_name"].asString(), "R");

    const Json::Value own = sink.recordsOf(78).front();
    EXPECT_EQ(own["sdk"].asString(), "mac");
    EXPECT_EQ(own["namespace"].asString(), "zuva");
    EXPECT_EQ(own["user_id"].asString(), "");
    EXPECT_EQ(own["room_id"].asString(), "room-own");
}

TEST(ZuvaLogRecordTest, SetUserInfoRecordsTheDeviceReport) {
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    // Each setUserInfo call sends an event 500 whose msg is the device report as it stands at that
    // moment, so the first one is empty.
    log.setUserInfo("u1", "");
    ASSERT_TRUE(sink.waitForRecordOf(500));
    EXPECT_EQ(sink.recordsOf(500).front()["msg"].asString(), "") << "no device report built yet";

    log.setDeviceReport("{\"cpu\":\"x\"}");
    log.setUserInfo("u1", "Ann");
    ASSERT_TRUE(sink.waitForRecordOf(500, 5000ms, 2));
    // The two records may arrive in either order, so the second is recognized by its user name.
    for (const Json::Value& record : sink.recordsOf(500)) {
        if (record["user_name"].asString() == "Ann") EXPECT_EQ(record["msg"].asString(), "{\"cpu\":\"x\"}");
    }
}

TEST(ZuvaLogRecordTest, IdFileSitsInTheLogFilesFolder) {
    struct Case {
        const char* logPath;
        const char* idFile;
    };
    // The folder ends at the last separator, except that a backslash wins over a later slash:
    // "/a\b/c.log" is cut after "/a\". A path without a separator gives the bare file name.
    for (const Case& c :
         {Case{"/var/log/zv/sdk.log", "/var/log/zv/.uuid"}, Case{"C:\\zv\\logs\\sdk.log", "C:\\zv\\logs\\.uuid"},
          Case{"sdk.log", ".uuid"}, Case{"/a\\b/c.log", "/a\\.uuid"}, Case{"", ".uuid"}}) {
        EXPECT_EQ(ZuvaLogPrivate::idFilePath(c.logPath), c.idFile) << c.logPath;
    }
}

TEST(ZuvaLogRecordTest, LogFileHoldsRecordsBackToBackAndTheIdSurvivesARestart) {
    TempDir dir;
    LogSink sink;
    std::string firstId;
    {
        // The scope ends this log before the file is read back and before a second log opens the
        // same folder.
        ZuvaLogPrivate log(logOptions({sink.url()}));
        log.setLogFile(dir.file("sdk.log"));
        firstId = log.uuid();
        EXPECT_TRUE(
            std::regex_match(firstId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
            << firstId;
        EXPECT_EQ(readFile(dir.file(".uuid")), firstId) << "written without a line feed";

        log.logError(1, "a");
        // The last argument is false, yet the record is in the file by the time it is closed.
        log.logInfo(2, "b", false);
        log.closeLog();
        log.logError(3, "after close");
    }
    const std::string text = readFile(dir.file("sdk.log"));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("}{"), std::string::npos) << "two records, no separator";
    // First and last match are the same place, so there is one seam and thus two records: the one
    // logged after closeLog() isn't there.
    EXPECT_EQ(text.find("}{"), text.rfind("}{"));
    EXPECT_NE(text.find("\"msg\":\"b\""), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    EXPECT_NE(text.find("\"uuid\":\"" + firstId + "\""), std::string::npos);

    ZuvaLogPrivate restarted(logOptions({sink.url()}));
    // The .uuid file already exists, so its ID is taken over and no new one is made.
    restarted.setLogFile(dir.file("sdk.log"));
    EXPECT_EQ(restarted.uuid(), firstId);
    restarted.logError(4, "x");
    ASSERT_TRUE(sink.waitForRecordOf(4));
    EXPECT_EQ(sink.recordsOf(4).front()["uuid"].asString(), firstId);
}

TEST(ZuvaLogRecordTest, EmptyIdFileGetsANewId) {
    TempDir dir;
    // Spaces and a line feed count as no ID. The temporary stream closes at the end of this
    // statement, so the text is on disk before the log reads it.
    std::ofstream(dir.file(".uuid")) << "  \n";
    ZuvaLogPrivate log(logOptions({}));
    log.setLogFile(dir.file("sdk.log"));
    EXPECT_EQ(log.uuid().size(), 36u);
    EXPECT_EQ(readFile(dir.file(".uuid")), log.uuid());
}

TEST(ZuvaLogRecordTest, UnwritableFolderLeavesFileClosedAndIdEmpty) {
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    // Neither the log file nor the ID file can be made here; uploading doesn't depend on them.
    log.setLogFile("/nonexistent-zv-folder/sdk.log");
    EXPECT_EQ(log.uuid(), "");
    log.logError(9, "still pushed");
    EXPECT_TRUE(sink.waitForRecordOf(9));
}

TEST(ZuvaLogRecordTest, TestModeWritesAndSendsNothing) {
    TempDir dir;
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    log.setIsTest(true);
    log.setLogFile(dir.file("sdk.log"));
    // An error, a report and a batch forced out by uploadAllLog() cover the different ways a
    // record could leave the log.
    log.logError(1, "error");
    log.logInfo(614, "report", false);
    for (int i = 0; i < 7; ++i) log.logInfo(616, "batched", false);
    log.uploadAllLog();
    EXPECT_EQ(log.finishedUploads(), 0u);

    // A marker sent after test mode ends is the only thing the service ever sees.
    log.setIsTest(false);
    log.logError(2, "marker");
    ASSERT_TRUE(sink.waitForRecordOf(2));
    // Shut down before counting, so that no upload still under way is missed by the count.
    log.shutdown();
    EXPECT_EQ(sink.count(), 1u);
    // The comma keeps longer codes that begin with 1 from matching.
    EXPECT_EQ(readFile(dir.file("sdk.log")).find("\"type\":1,"), std::string::npos);
    EXPECT_NE(readFile(dir.file("sdk.log")).find("marker"), std::string::npos);
}
