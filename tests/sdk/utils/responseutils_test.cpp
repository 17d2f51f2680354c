/*
 * Checks how ResponseUtils::getCode turns a JSON reply into a number: the errorcode member when it
 * is a whole number, 0 when it is absent or null, and -100 when the text or the type of the value
 * is unusable. The second argument selects strict parsing.
 */
#include "Sdk/utils/responseutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zuva::ResponseUtils;

TEST(ResponseUtilsTest, ReadsErrorCode) {
    struct Case {
        std::string reply;
        int expected;
    };
    const std::vector<Case> cases = {
        {R"({"data":{"x":1}})", 0},    // no errorcode: success
        {R"({"errorcode":null})", 0},  // null counts as absent
        {R"({"errorcode":0,"msg":"ok"})", 0},
        {R"({"errorcode":1003})", 1003},
        {R"({"errorcode":-5})", -5},
        {R"({"errorcode":7.0})", 7},
        {"not json", -100},
        {"", -100},
        {"[1,2]", -100},  // JSON, but not an object
        {"42", -100},
        {R"({"errorcode":"0"})", -100},  // wrong type never reads as success
        {R"({"errorcode":true})", -100},
        {R"({"errorcode":1.5})", -100},
        {R"({"errorcode":{}})", -100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResponseUtils::getCode(c.reply, false), c.expected) << c.reply;
    }
}

TEST(ResponseUtilsTest, StrictModeRefusesWhatLenientAccepts) {
    // The text after the object separates the two modes: lenient parsing skips the comment and
    // yields 3, strict parsing refuses the whole reply.
    const std::string withComment = "{\"errorcode\":3} // trailing";
    EXPECT_EQ(ResponseUtils::getCode(withComment, false), 3);
    EXPECT_EQ(ResponseUtils::getCode(withComment, true), -100);
    EXPECT_EQ(ResponseUtils::getCode(R"({"errorcode":3})", true), 3);
}
