/*
 * Pins the exact text toJson() builds: compact JSON with its members in alphabetical order and a
 * line feed at the end, where http_error appears just when it has been given a text and the other
 * members stay even when empty.
 */
#include "Sdk/utils/zuvahttpmsg.h"

#include <gtest/gtest.h>

using zuva::ZuvaHttpMsg;

namespace {

ZuvaHttpMsg failedJoin() {
    ZuvaHttpMsg msg;
    msg.request_args = "{\"room_id\":\"r1\"}";
    msg.request_type = "POST";
    msg.request_url = "http://10.0.0.1:8080/room/user/add.do";
    msg.reply_args = "{\"errorcode\":5}";
    msg.http_code = 200;
    return msg;
}

}  // namespace

TEST(ZuvaHttpMsgTest, ServerErrorReplyHasNoHttpErrorMemberAndEndsWithLineFeed) {
    EXPECT_EQ(failedJoin().toJson(),
              "{\"http_code\":200,\"reply_args\":\"{\\\"errorcode\\\":5}\",\"request_args\":\"{\\\"room_id\\\":"
              "\\\"r1\\\"}\",\"request_type\":\"POST\",\"request_url\":\"http://10.0.0.1:8080/room/user/add.do\"}\n");
}

TEST(ZuvaHttpMsgTest, FailedTransferCarriesItsErrorText) {
    ZuvaHttpMsg msg = failedJoin();
    msg.http_code = 0;
    msg.reply_args.clear();
    msg.http_error = " url:x curl code:7";
    const std::string text = msg.toJson();
    // Matched as one run, so the order counts too: http_error sits between http_code and
    // reply_args.
    EXPECT_NE(text.find("\"http_code\":0,\"http_error\":\" url:x curl code:7\",\"reply_args\":\"\""), std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n');
    // The first line feed is also the last character, so there is exactly one.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

TEST(ZuvaHttpMsgTest, EmptyRecordIsStillAnObject) {
    EXPECT_EQ(
        ZuvaHttpMsg().toJson(),
        "{\"http_code\":0,\"reply_args\":\"\",\"request_args\":\"\",\"request_type\":\"\",\"request_url\":\"\"}\n");
}
