/*
 * Checks the beans that read server messages and the entities they are turned into. The first two
 * tests run a table of readers against malformed bodies and wrongly typed members, where a field
 * has to keep its default. The others feed realistic bodies and follow the values through
 * conversions such as toUser, toRpc or toStream. Several messages carry JSON as text inside JSON,
 * so those values are parsed in two steps. The closing tests cover written JSON and the order of
 * stream beans.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Sdk/v3/entity/api/basewirtebean.h"
#include "Sdk/v3/entity/api/chatreceivebean.h"
#include "Sdk/v3/entity/api/numbean.h"
#include "Sdk/v3/entity/api/pkgreceivebean.h"
#include "Sdk/v3/entity/api/rpcreceivebean.h"
#include "Sdk/v3/entity/api/serverselectresbean.h"
#include "Sdk/v3/entity/api/sessionbean.h"
#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/statusdeletebean.h"
#include "Sdk/v3/entity/api/statusupdatebean.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/entity/api/subscribebean.h"
#include "Sdk/v3/entity/api/userdisconnectbean.h"
#include "Sdk/v3/entity/api/userinbean.h"
#include "Sdk/v3/entity/api/useroutbean.h"
#include "Sdk/v3/entity/api/userupdatebean.h"
#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/entity/user.h"

using namespace zuva;

namespace {

// Repeats all opening parts before all closing ones, so a depth of 2 with brackets gives "[[]]".
std::string nested(int depth, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// Bodies no reader may choke on. Every one leaves every field of a bean at its default.
std::vector<std::string> malformedBodies() {
    // The explicit length of 17 keeps the zero byte as the last byte of that body. The bodies
    // nested 100000 deep would exhaust the stack of a parser that recurses without a limit. The
    // object around 300 arrays is well-formed, yet the Stream reader below expects it to be
    // refused, so the parser's depth limit has to lie below 301.
    return {
        "",
        "   ",
        "{}",
        "[]",
        "null",
        "true",
        "42",
        "\"text\"",
        "{",
        "{\"a\":",
        "}{",
        std::string("{\"session_id\":\"x\0y", 17),
        nested(100000, "[", "]"),
        nested(100000, "{\"a\":", "}"),
        "{\"a\":" + nested(300, "[", "]") + "}",
        "[{\"session_id\":\"s\",\"session_token\":\"t\"}]",
        "/* only a comment */",
        "\xff\xfe{\"session_id\":\"s\"}",
    };
}

// Every key any bean reads, each given a value of the wrong type.
std::string wrongTypes(const std::string& textValue, const std::string& numberValue) {
    const char* textKeys[] = {"session_token", "session_id", "server_ip", "client_id", "room_sdk_id",
                              "session_extend", "user_extend", "send_session_id", "receive_session_id",
                              "message", "last_index", "current_index", "client_ip", "status_id", "tag",
                              "status_extend", "body"};
    const char* numberKeys[] = {"server_port", "value", "add_time", "type", "delay", "send_type",
                                "http_port", "socket_port", "udp_socket_port"};
    // Builds one object that holds all the listed keys, so a single body serves each bean; keys a
    // bean does not read are ignored.
    std::string text = "{";
    for (const char* key : textKeys) text += std::string("\"") + key + "\":" + textValue + ",";
    for (const char* key : numberKeys) text += std::string("\"") + key + "\":" + numberValue + ",";
    // The loops leave a comma after each member, and the last one is overwritten by the closing
    // brace.
    text.back() = '}';
    return text;
}

// Pairs a name for failure messages with a function that builds one type from a body and tells
// whether its fields kept their defaults. The function hides the type, so unrelated beans fit in
// one table.
struct Reader {
    const char* name;
    std::function<bool(const std::string&)> readsAllDefaults;
};

// A bean added here is covered by the malformed-body test, and by the wrong-type test too unless
// its name is skipped there. Each check has to name the fields itself, so a new field needs a new
// condition.
std::vector<Reader> readers() {
    return {
        {"SessionBean",
         [](const std::string& b) {
             SessionBean x(b);
             return x.session_token.empty() && x.session_id.empty() && x.server_ip.empty() && x.server_port == 0 &&
                    x.client_id.empty();
         }},
        {"UserInBean",
         [](const std::string& b) {
             UserInBean x(b);
             // Role 2 is what a User has when its user_extend text sets none, so the check also
             // covers the conversion of an empty bean.
             return x.room_sdk_id.empty() && x.session_id.empty() && x.session_extend.empty() &&
                    x.user_extend.empty() && x.toUser().role() == 2;
         }},
        {"NumBean", [](const std::string& b) { return NumBean(b).value == 0; }},
        {"UserUpdateBean",
         [](const std::string& b) {
             UserUpdateBean x(b);
             return x.session_id.empty() && x.user_extend.empty();
         }},
        {"UserOutBean", [](const std::string& b) { return UserOutBean(b).session_id.empty(); }},
        {"UserDisconnectBean", [](const std::string& b) { return UserDisconnectBean(b).session_id.empty(); }},
        {"ChatReceiveBean",
         [](const std::string& b) {
             ChatReceiveBean x(b);
             return x.send_session_id.empty() && x.receive_session_id.empty() && x.add_time == 0 &&
                    x.message.empty();
         }},
        {"RpcReceiveBean",
         [](const std::string& b) {
             RpcReceiveBean x(b);
             return x.send_session_id.empty() && x.receive_session_id.empty() && x.add_time == 0 &&
                    x.message.empty() && x.type == 0 && x.delay == 0 && x.send_type == 0;
         }},
        {"BaseWirteBean",
         [](const std::string& b) {
             BaseWirteBean x(b);
             return x.last_index.empty() && x.current_index.empty();
         }},
        {"ServerSelectResBean",
         [](const std::string& b) {
             ServerSelectResBean x(b);
             return x.client_ip.empty() && x.http_port == 0 && x.socket_port == 0 && x.udp_socket_port == 0 &&
                    x.server.empty();
         }},
        {"StatusAddBean",
         [](const std::string& b) {
             StatusAddBean x(b);
             return x.session_id.empty() && x.status_id.empty() && x.tag.empty() && x.status_extend.empty();
         }},
        {"StatusDeleteBean",
         [](const std::string& b) {
             StatusDeleteBean x(b);
             return x.status_id.empty() && x.tag.empty();
         }},
        {"StatusUpdateBean",
         [](const std::string& b) {
             StatusUpdateBean x(b);
             return x.status_id.empty() && x.status_extend.empty();
         }},
        {"PkgReceiveBean",
         [](const std::string& b) {
             PkgReceiveBean x(b);
             return x.message.empty() && x.type == 0;
         }},
        {"StreamBean",
         [](const std::string& b) {
             // The session and status arguments are empty, so that a value found in the bean could
             // come only from the body.
             StreamBean x(b, "", "");
             return x.room_sdk_id.empty() && x.session_id.empty() && x.user_extend.empty() &&
                    x.stream_info.empty() && x.user_id.empty() && x.toStream().getStreamId().empty();
         }},
        {"User::setUser_extend",
         [](const std::string& b) {
             User u;
             u.setUser_extend(b);
             // The raw text is kept even when it cannot be read as an object; only the values
             // taken from it stay at their defaults.
             return u.userId().empty() && u.role() == 2 && u.channel() == "zuva" && u.getUser_extend() == b;
         }},
        {"Stream::setStreamInfo",
         [](const std::string& b) {
             // An object, even an empty one, overwrites every field (missing members read as 0).
             Stream s;
             s.setStreamInfo(b);
             // The stream id joins aid and vid with an underscore, so two missing numbers give
             // "0_0".
             if (b == "{}") return s.getStreamId() == "0_0" && s.getVideoWidth() == 0 && s.getServerGroup().empty();
             // Anything that is not a readable object leaves the initial width of 160 and the
             // server group "zuva" in place, while the raw text is still stored.
             return s.getStreamId().empty() && s.getVideoWidth() == 160 && s.getServerGroup() == "zuva" &&
                    s.getStreamInfo() == b;
         }},
    };
}

}  // namespace

TEST(MessageBeans, EveryReaderSurvivesMalformedBodiesWithDefaults) {
    for (const Reader& reader : readers()) {
        for (const std::string& body : malformedBodies()) {
            // Only the first 60 bytes are printed, because the deepest bodies are hundreds of
            // thousands of bytes long.
            EXPECT_TRUE(reader.readsAllDefaults(body)) << reader.name << " body of " << body.size() << " bytes: "
                                                         << body.substr(0, 60);
        }
    }
}

TEST(MessageBeans, EveryBeanKeepsDefaultsForWrongTypes) {
    // The first argument goes to the text keys and the second to the number keys. A number is not
    // turned into text, quoted digits are not turned into a number, and 1.5 is refused because it
    // is not whole.
    const std::vector<std::string> bodies = {
        wrongTypes("12", "\"12\""), wrongTypes("true", "false"), wrongTypes("[\"x\"]", "[1]"),
        wrongTypes("{\"a\":\"b\"}", "{\"a\":1}"), wrongTypes("null", "null"), wrongTypes("1.5", "1.5"),
    };
    for (const Reader& reader : readers()) {
        if (std::string(reader.name).find("::") != std::string::npos || std::string(reader.name) == "StreamBean") {
            continue;  // these read other keys; covered by their own tests
        }
        for (const std::string& body : bodies) {
            EXPECT_TRUE(reader.readsAllDefaults(body)) << reader.name << ": " << body;
        }
    }
}

TEST(MessageBeans, SessionBeanReadsFieldsAndPortLeniently) {
    struct Case {
        const char* port;
        int expected;
    };
    // A number written as 8080.0 counts because its value is whole. 4294967296 does not fit 32
    // bits and gives 0. The range of real ports is not checked, so -1 comes through as it is.
    const Case cases[] = {{"8080", 8080}, {"8080.0", 8080}, {"\"8080\"", 0}, {"8080.5", 0},
                          {"4294967296", 0}, {"-1", -1}, {"true", 0}, {"null", 0}};
    for (const Case& c : cases) {
        SessionBean bean(std::string("{\"session_token\":\"tok\",\"session_id\":\"sid\",\"server_ip\":\"1.2.3.4\","
                                     "\"client_id\":\"c\",\"server_port\":") +
                         c.port + "}");
        EXPECT_EQ(bean.server_port, c.expected) << c.port;
        // The other fields have to be read whatever the port holds; one bad member must not
        // discard the message.
        EXPECT_EQ(bean.session_token, "tok");
        EXPECT_EQ(bean.server_ip, "1.2.3.4");
        EXPECT_EQ(bean.client_id, "c");
        Session session = bean.toSession();
        EXPECT_EQ(session.getSession_id(), "sid");
        EXPECT_EQ(session.getSession_token(), "tok");
    }
}

TEST(MessageBeans, SixtyFourBitCountsAreKept) {
    struct Case {
        const char* value;
        int64_t expected;
    };
    // 5000000000 needs more than 32 bits. Both ends of the 64-bit range are kept, and one above
    // the upper end gives 0 instead of being clamped to the maximum. A fraction of zero is
    // accepted, while quoted digits are not.
    const Case cases[] = {{"5000000000", 5000000000LL},
                          {"9223372036854775807", INT64_MAX},
                          {"-9223372036854775808", INT64_MIN},
                          {"9223372036854775808", 0},
                          {"5000000000.0", 5000000000LL},
                          {"\"5000000000\"", 0},
                          {"1e300", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(NumBean(std::string("{\"value\":") + c.value + "}").value, c.expected) << c.value;
        // The same value is checked after toNum, so a conversion that narrows it to 32 bits would
        // show.
        EXPECT_EQ(NumBean(std::string("{\"value\":") + c.value + "}").toNum().getValue(), c.expected) << c.value;
    }
}

TEST(MessageBeans, IndexesOnlyAsStrings) {
    BaseWirteBean a("{\"last_index\":\"4\",\"current_index\":\"5\"}");
    EXPECT_EQ(a.last_index, "4");
    EXPECT_EQ(a.current_index, "5");
    // The same indexes sent as numbers are not converted to text; both fields stay empty.
    BaseWirteBean b("{\"last_index\":4,\"current_index\":5}");
    EXPECT_EQ(b.last_index, "");
    EXPECT_EQ(b.current_index, "");
}

TEST(MessageBeans, UserBeansBuildUsers) {
    // user_extend is JSON text inside the JSON body, hence the double escaping. The ids r and s
    // come from the outer object, while toUser yields the user id and role from the inner text.
    UserInBean in(
        "{\"room_sdk_id\":\"r\",\"session_id\":\"s\",\"session_extend\":\"e\",\"user_extend\":"
        "\"{\\\"user_id\\\":\\\"u1\\\",\\\"role\\\":1}\"}");
    User user = in.toUser();
    EXPECT_EQ(user.getRoom_sdk_id(), "r");
    EXPECT_EQ(user.getSession_id(), "s");
    EXPECT_EQ(user.getSession_extend(), "e");
    EXPECT_EQ(user.userId(), "u1");
    EXPECT_EQ(user.role(), 1);

    UserUpdateBean update("{\"session_id\":\"s\",\"user_extend\":\"{\\\"user_nickname\\\":\\\"n\\\"}\"}");
    User changed = update.toUser();
    EXPECT_EQ(changed.getSession_id(), "s");
    EXPECT_EQ(changed.userNickName(), "n");
    EXPECT_EQ(UserOutBean("{\"session_id\":\"o\"}").session_id, "o");
    EXPECT_EQ(UserDisconnectBean("{\"session_id\":\"d\"}").session_id, "d");
}

TEST(MessageBeans, ChatAndRpcBeans) {
    // The time 1700000000123 does not fit 32 bits, so it shows that add_time stays a 64-bit value
    // up to the Chat object.
    ChatReceiveBean chat(
        "{\"send_session_id\":\"a\",\"receive_session_id\":\"b\",\"add_time\":1700000000123,\"message\":\"hi\"}");
    Chat c = chat.toChat();
    EXPECT_EQ(c.getSend_session_id(), "a");
    EXPECT_EQ(c.getReceive_session_id(), "b");
    EXPECT_EQ(c.getAdd_time(), 1700000000123LL);
    EXPECT_EQ(c.getMessage(), "hi");

    // The type 6000000000 has to survive as a 64-bit number, whereas delay holds 32 bits, as the
    // last check of this test shows.
    RpcReceiveBean rpc(
        "{\"send_session_id\":\"a\",\"receive_session_id\":\"b\",\"add_time\":7,\"message\":\"m\",\"type\":"
        "6000000000,\"delay\":2,\"send_type\":1}");
    Rpc r = rpc.toRpc();
    EXPECT_EQ(r.getSend_session_id(), "a");
    EXPECT_EQ(r.getReceive_session_id(), "b");
    EXPECT_EQ(r.getAdd_time(), 7);
    EXPECT_EQ(r.getMessage(), "m");
    EXPECT_EQ(r.getType(), 6000000000LL);
    EXPECT_EQ(r.getDelay(), 2);
    EXPECT_EQ(r.getSend_type(), 1);
    EXPECT_EQ(RpcReceiveBean("{\"delay\":3000000000}").delay, 0);  // does not fit 32 bits
}

TEST(MessageBeans, ServerSelectReply) {
    // The server list is read more loosely than single text fields: a number and a boolean become
    // text and null becomes an empty entry. The nested array and object are dropped, so seven
    // elements give five entries.
    ServerSelectResBean bean(
        "{\"client_ip\":\"9.9.9.9\",\"http_port\":80,\"socket_port\":9000,\"udp_socket_port\":9001,"
        "\"server\":[\"1.1.1.1\",2,true,null,[\"x\"],{\"y\":1},\"3.3.3.3\"]}");
    EXPECT_EQ(bean.client_ip, "9.9.9.9");
    EXPECT_EQ(bean.http_port, 80);
    EXPECT_EQ(bean.socket_port, 9000);
    EXPECT_EQ(bean.udp_socket_port, 9001);
    const std::list<std::string> expected = {"1.1.1.1", "2", "true", "", "3.3.3.3"};
    EXPECT_EQ(bean.server, expected);
    // A single address given as text is not taken as a list of one; the list stays empty.
    EXPECT_TRUE(ServerSelectResBean("{\"server\":\"1.1.1.1\"}").server.empty());
}

TEST(MessageBeans, StatusBeans) {
    StatusAddBean add("{\"session_id\":\"s\",\"status_id\":\"1\",\"tag\":\"stream\",\"status_extend\":\"{}\"}");
    Status status = add.toStatus();
    EXPECT_EQ(status.getSession_id(), "s");
    EXPECT_EQ(status.getStatus_id(), "1");
    EXPECT_EQ(status.getTag(), "stream");
    EXPECT_EQ(status.getStatus_extend(), "{}");
    // A tag of the wrong type reads as empty, although the same object holds a valid status_id.
    EXPECT_EQ(StatusAddBean("{\"tag\":5,\"status_id\":\"1\"}").tag, "");

    StatusDeleteBean del("{\"status_id\":\"2\",\"tag\":\"t\",\"session_id\":\"s\"}");
    Status deleted = del.toStatus();
    EXPECT_EQ(deleted.getStatus_id(), "2");
    EXPECT_EQ(deleted.getTag(), "t");
    // The body does contain a session_id, but StatusDeleteBean does not pass it on, so code that
    // handles a deletion has to work from the status id and the tag.
    EXPECT_EQ(deleted.getSession_id(), "");
    EXPECT_EQ(deleted.getStatus_extend(), "");

    StatusUpdateBean update("{\"status_id\":\"3\",\"status_extend\":\"x\"}");
    EXPECT_EQ(update.status_id, "3");
    EXPECT_EQ(update.status_extend, "x");
}

TEST(MessageBeans, PackagePushBodies) {
    struct Case {
        std::string body;
        std::string message;
        int64_t type;
    };
    // The member body has to be text that itself holds a JSON object, so it is parsed a second
    // time. Inside it the fields stand alone: in the fourth case the quoted type reads as 0 while
    // the message "m" is kept.
    const Case cases[] = {
        {"{\"body\":\"{\\\"message\\\":\\\"m\\\",\\\"type\\\":5000000000}\"}", "m", 5000000000LL},
        {"{}", "", 0},
        {"{\"body\":\"not json\"}", "", 0},
        {"{\"body\":\"{\\\"message\\\":\\\"m\\\",\\\"type\\\":\\\"7\\\"}\"}", "m", 0},
        {"{\"body\":{\"message\":\"m\",\"type\":7}}", "", 0},  // an object, not text: missing
        {"{\"body\":[\"{}\"]}", "", 0},
        {"{\"body\":12}", "", 0},
        {"{\"body\":\"[1]\"}", "", 0},
        {"{\"body\":\"{\\\"message\\\":null,\\\"type\\\":null}\"}", "", 0},
    };
    for (const Case& c : cases) {
        PkgReceiveBean bean(c.body);
        EXPECT_EQ(bean.message, c.message) << c.body;
        EXPECT_EQ(bean.type, c.type) << c.body;
        Pkg pkg = bean.toPkg();
        // toPkg has to carry over exactly what the bean read, defaults included.
        EXPECT_EQ(pkg.getMessage(), c.message);
        EXPECT_EQ(pkg.getType(), c.type);
    }
}

TEST(MessageBeans, SubscribeBeanJson) {
    SubscribeBean bean;
    bean.os = "mac";
    bean.device = "mac";
    bean.sdk = 5;
    bean.version_code = 7;
    bean.use_id = "u";
    bean.session_extend = "{\"a\":1}";
    bean.organization_cipher = "0123456789abcdef0123456789abcdef";
    // The whole text is compared, so it fixes the format: members sorted by name, no spaces
    // between them, and client_id absent while it is empty. session_extend goes out as escaped
    // text and not as a nested object.
    EXPECT_EQ(bean.json(),
              "{\"device\":\"mac\",\"organization_cipher\":\"0123456789abcdef0123456789abcdef\",\"os\":\"mac\","
              "\"sdk\":5,\"session_extend\":\"{\\\"a\\\":1}\",\"use_id\":\"u\",\"version_code\":7}");
    bean.client_id = "c1";
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // client_id is now written and comes first.
    EXPECT_EQ(bean.json().rfind("{\"client_id\":\"c1\",\"device\":", 0), 0u);
    EXPECT_NE(bean.json().back(), '\n');
    // client_id is the one field left out when empty; the other texts are written as "" and the
    // numbers as 0.
    EXPECT_EQ(SubscribeBean().json(),
              "{\"device\":\"\",\"organization_cipher\":\"\",\"os\":\"\",\"sdk\":0,\"session_extend\":\"\","
              "\"use_id\":\"\",\"version_code\":0}");
}

TEST(MessageBeans, StreamBeanFromStatusText) {
    User owner;
    owner.setUserId("u9");
    owner.setRole(3);
    owner.setSession_id("owner-session");
    owner.setRoom_sdk_id("room");
    // The stream takes its user, role, session and room from the owner. Its getJson text is then
    // used as the status text, so the test covers writing and reading together.
    Stream published(owner);
    published.setStreamInfo("{\"aid\":11,\"vid\":12}");
    const std::string statusExtend = published.getJson();

    // The session argument takes precedence over the session in the text, which is "owner-session"
    // here. The empty argument further down leaves the one from the text in place.
    StreamBean fromPush(statusExtend, "push-session", "st1");
    EXPECT_EQ(fromPush.session_id, "push-session");
    EXPECT_EQ(fromPush.status_id, "st1");
    EXPECT_EQ(fromPush.room_sdk_id, "room");
    EXPECT_EQ(fromPush.getUserId(), "u9");
    EXPECT_EQ(fromPush.getRole(), 3);
    Stream stream = fromPush.toStream();
    // The aid 11 and vid 12 travelled through the stream_info text and are joined again into the
    // stream id.
    EXPECT_EQ(stream.getStreamId(), "11_12");
    EXPECT_EQ(stream.getStatus_id(), "st1");
    EXPECT_EQ(stream.getSession_id(), "push-session");
    EXPECT_EQ(stream.userId(), "u9");
    EXPECT_EQ(stream.getRoom_sdk_id(), "room");

    StreamBean fromText(statusExtend, "", "st2");
    EXPECT_EQ(fromText.session_id, "owner-session");

    StreamBean onlyStatus("", "", "s1");
    EXPECT_EQ(onlyStatus.status_id, "s1");
    EXPECT_EQ(onlyStatus.session_id, "");
    StreamBean noTextWithSession("", "sid", "s1");
    EXPECT_EQ(noTextWithSession.session_id, "");  // an empty text sets nothing but the status id

    // Both members are expected as JSON text. Given as objects they are ignored, not written back
    // to text.
    StreamBean objectMembers("{\"user_extend\":{\"user_id\":\"x\"},\"stream_info\":{\"aid\":1}}", "", "");
    EXPECT_EQ(objectMembers.user_extend, "");
    EXPECT_EQ(objectMembers.stream_info, "");
}

TEST(MessageBeans, StreamBeansSortRoleOneThenThreeThenRest) {
    // Goes through the JSON of a Stream because a StreamBean takes its role from the text it is
    // built from.
    auto beanWithRole = [](int role) {
        User owner;
        owner.setUserId("u" + std::to_string(role));
        owner.setRole(role);
        return StreamBean(Stream(owner).getJson(), "s", "st");
    };
    std::vector<StreamBean> beans = {beanWithRole(2), beanWithRole(3), beanWithRole(1)};
    // Sorting uses the bean's own operator<, which puts role 1 first, role 3 second and the
    // remaining roles last.
    std::stable_sort(beans.begin(), beans.end());
    ASSERT_EQ(beans.size(), 3u);
    EXPECT_EQ(beans[0].getRole(), 1);
    EXPECT_EQ(beans[1].getRole(), 3);
    EXPECT_EQ(beans[2].getRole(), 2);
    // Roles 2 and 5 are equivalent, so neither may be less than the other. Standard sorting needs
    // this consistency, and with a stable sort such beans keep the order in which they arrived.
    EXPECT_FALSE(beanWithRole(2) < beanWithRole(5));
    EXPECT_FALSE(beanWithRole(5) < beanWithRole(2));
}
