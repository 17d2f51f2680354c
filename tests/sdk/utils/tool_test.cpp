#include "Sdk/utils/tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using zuva::Tool;

TEST(ToolTest, ReplaceAllNeverSearchesInsertedText) {
    struct Case {
        std::string text, from, to, expected;
    };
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
    std::string text = "{\r\n  \"a\": 1,\r\n\t\"b\": \"x y\"\n}\r";
    Tool::jsonTrim(text);
    EXPECT_EQ(text, "{  \"a\": 1,\t\"b\": \"x y\"}");
}

TEST(ToolTest, SplitKeepsEmptyPieces) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> expected;
    };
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
    EXPECT_EQ(std::to_string(stamp).size(), 13u);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_LE(stamp, now);
    EXPECT_GT(stamp, now - 1000);
}

TEST(ToolTest, GetRealIpResolvesTheUrlsHost) {
    EXPECT_EQ(Tool::getRealIp("http://127.0.0.1/assist/ok.do"), "127.0.0.1");
    EXPECT_EQ(Tool::getRealIp("https://10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(Tool::getRealIp("127.0.0.2/path"), "127.0.0.2");  // no scheme: the host starts the text
    EXPECT_EQ(Tool::getRealIp("http://localhost/x"), "127.0.0.1");
}

TEST(ToolTest, GetRealIpGivesEmptyWhenNothingResolves) {
    EXPECT_EQ(Tool::getRealIp(""), "");
    EXPECT_EQ(Tool::getRealIp("http:///path"), "");
    EXPECT_EQ(Tool::getRealIp("http://127.0.0.1:8080/path"), "");  // the port is not removed
    EXPECT_EQ(Tool::getRealIp("http://no-such-host.invalid/"), "");
}
