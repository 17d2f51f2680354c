/*
 * Covers the text, time, address, JSON and output helpers of the SDK. Most tests run a table of
 * small inputs in which the edge cases matter most: empty text, empty separators, cuts inside a
 * character and malformed UTF-8. The last test captures standard output and checks which parts of
 * a line are kept and which are removed.
 */
#include "Sdk/utils/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"

using zuva::Tool;

TEST(ToolTest, ReplaceAllNeverSearchesInsertedText) {
    struct Case {
        std::string text, from, to, expected;
    };
    // The case that turns "a" into "aa" would never end if the search resumed inside the inserted
    // text. The first case shows that matches after the start are replaced too.
    const std::vector<Case> cases = {
        {"https://h/https:", "https:", "http:", "http://h/http:"},
        {"aa", "a", "aa", "aaaa"},
        {"abcabc", "abc", "", ""},
        {"no match here", "xyz", "q", "no match here"},
        {"", "a", "b", ""},
        {"keep", "", "x", "keep"},  // empty search text leaves the text as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tool::replaceAll(c.text, c.from, c.to), c.expected) << c.text << " / " << c.from;
    }
}

TEST(ToolTest, JsonTrimRemovesLineBreaksOnly) {
    // Holds "\r\n", a lone "\n" and a lone "\r". All of them go, while the spaces and the tab used
    // for indentation stay.
    std::string text = "{\r\n  \"a\": 1,\r\n\t\"b\": \"x y\"\n}\r";
    Tool::jsonTrim(text);
    EXPECT_EQ(text, "{  \"a\": 1,\t\"b\": \"x y\"}");
}

TEST(ToolTest, SplitKeepsEmptyPieces) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> expected;
    };
    // A text with n separators gives n + 1 pieces, so an empty text gives one empty piece and not
    // an empty list.
    const std::vector<Case> cases = {
        {"a,,b", ",", {"a", "", "b"}}, {"a,", ",", {"a", ""}}, {"", ",", {""}},
        {"abc", ",", {"abc"}},         {",a", ",", {"", "a"}}, {"s1::s2::s3", "::", {"s1", "s2", "s3"}},
        {"a,b", "", {"a,b"}},  // empty separator: the whole text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tool::split(c.text, c.separator), c.expected) << "'" << c.text << "' at '" << c.separator << "'";
    }
}

TEST(ToolTest, Utf8TailKeepsWholeCharactersOnly) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += euro;  // 300 bytes
    struct Case {
        std::string text;
        size_t maxBytes;
        std::string expected;
    };
    // The last maxBytes bytes are taken, then leading bytes that continue a cut character are
    // skipped. "a", the euro sign and "bc" make 6 bytes; the last 4 start with two bytes of the
    // euro sign, so "bc" remains. For 256 of 300 bytes the cut falls on the third byte of a
    // character, so one byte is skipped and 255 remain.
    const std::vector<Case> cases = {
        {"", 4, ""},
        {"abcdef", 6, "abcdef"},
        {"abcdef", 4, "cdef"},
        {"a" + euro + "bc", 4, "bc"},                          // the cut lands inside the euro sign
        {euros, 256, euros.substr(300 - 255)},                 // 85 whole characters
        {euros, 255, euros.substr(300 - 255)},                 // the cut lands between characters
        {std::string(10, '\x80'), 4, std::string(1, '\x80')},  // not UTF-8: at most three bytes skipped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tool::utf8Tail(c.text, c.maxBytes), c.expected) << c.text.size() << " bytes to " << c.maxBytes;
    }
}

TEST(ToolTest, TimeStampIsWallClockMilliseconds) {
    const int64_t stamp = Tool::getTimeStamp();
    // Present-day times have 13 digits in milliseconds, against 10 in seconds and 16 in
    // microseconds, so the length reveals a wrong unit.
    EXPECT_EQ(std::to_string(stamp).size(), 13u);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The clock is read after the stamp was taken, so the stamp cannot be later unless the clock
    // is set back in between.
    EXPECT_LE(stamp, now);
    EXPECT_GT(stamp, now - 1000);
}

TEST(ToolTest, GetRealIpResolvesTheUrlsHost) {
    EXPECT_EQ(Tool::getRealIp("http://127.0.0.1/assist/ok.do"), "127.0.0.1");
    EXPECT_EQ(Tool::getRealIp("https://10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(Tool::getRealIp("127.0.0.2/path"), "127.0.0.2");  // no scheme: the host starts the text
    // Unlike the numeric hosts above, this name needs the resolver of the machine, which has to
    // give the IPv4 loopback address.
    EXPECT_EQ(Tool::getRealIp("http://localhost/x"), "127.0.0.1");
}

TEST(ToolTest, GetRealIpGivesEmptyWhenNothingResolves) {
    EXPECT_EQ(Tool::getRealIp(""), "");
    EXPECT_EQ(Tool::getRealIp("http:///path"), "");
    EXPECT_EQ(Tool::getRealIp("http://127.0.0.1:8080/path"), "");  // the port is not removed
    // The top-level name "invalid" is reserved and never registered, so the lookup is bound to
    // fail.
    EXPECT_EQ(Tool::getRealIp("http://no-such-host.invalid/"), "");
}

TEST(JsonUtf8, OnlyWellFormedUtf8PassesAndTheWriterRepairsTheRest) {
    // Covers bytes that never occur in UTF-8, a lead byte without its continuation, an encoded
    // surrogate, an overlong form, a value above U+10FFFF and a sequence cut short.
    for (const std::string bad :
         {"bad\xFF\xFE", "\xC3\x28", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xE2\x82"}) {
        EXPECT_FALSE(zuva::json::isUtf8(bad)) << testing::PrintToString(bad);
        EXPECT_TRUE(zuva::json::isUtf8(zuva::json::toUtf8(bad))) << testing::PrintToString(bad);
    }
    // The last entry is U+D7FF, directly below the surrogate range, so a check that refuses too
    // much fails here. Valid text has to pass through toUtf8 unchanged.
    for (const std::string good :
         {"", "plain", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF"}) {
        EXPECT_TRUE(zuva::json::isUtf8(good)) << testing::PrintToString(good);
        EXPECT_EQ(good, zuva::json::toUtf8(good));
    }
    // Each of the two bad bytes becomes its own U+FFFD, encoded as EF BF BD, and the text around
    // them stays.
    EXPECT_EQ("bad\xEF\xBF\xBD\xEF\xBF\xBD!", zuva::json::toUtf8("bad\xFF\xFE!"));

    Json::Value value(Json::objectValue);
    value["note"] = "a\xFFz";
    // Repair has to reach member names and list elements as well as plain values, or the written
    // text as a whole would not be valid UTF-8.
    value["name\xFE"] = 1;
    value["list"].append("\xC0\xAF");
    const std::string text = zuva::json::write(value);
    EXPECT_TRUE(zuva::json::isUtf8(text)) << text;
    Json::Value back;
    ASSERT_TRUE(zuva::json::parseStrict(text, back)) << text;
    EXPECT_EQ("a\xEF\xBF\xBDz", back["note"].asString());
    EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", back["list"][0].asString());
    EXPECT_TRUE(back.isMember("name\xEF\xBF\xBD"));
}

TEST(StdoutLine, SecretsOfTheLinesNeverReachStandardOutput) {
    // A server-list reply, a stream description and a media user id, as the media side prints them.
    const std::vector<std::string> lines = {
        R"({"Code":0,"Data":{"server_map":{"publish":["127.0.0.1:7000"]},"token":"listsecret123"}})",
        R"(mediaReconnect:{"aid":1,"signalling_key":"keysecret456","vid":2})",
        "set userIdzuva student1 access_token=usersecret789 5",
    };
    ::testing::internal::CaptureStdout();
    // The lines carry their values in three forms: a nested JSON member, a member of an object
    // after a prefix, and plain name=value text.
    for (const std::string& line : lines) zuva::writeStdoutLine(line);
    const std::string out = ::testing::internal::GetCapturedStdout();
    for (const char* secret : {"listsecret123", "keysecret456", "usersecret789"}) {
        EXPECT_EQ(std::string::npos, out.find(secret)) << out;
    }
    // The texts themselves stay, one line each.
    EXPECT_NE(std::string::npos, out.find("server_map")) << out;
    EXPECT_NE(std::string::npos, out.find("mediaReconnect:")) << out;
    EXPECT_NE(std::string::npos, out.find("set userIdzuva student1")) << out;
    // writeStdoutLine ends each line itself, since none of the inputs contains a line break.
    EXPECT_EQ(3, std::count(out.begin(), out.end(), '\n'));
}
