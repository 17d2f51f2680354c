/*
 * Checks the plain data records of the SDK: their defaults, their JSON texts, and what copying and
 * moving keep. User holds its fields next to a stored profile text, and only some setters rebuild
 * that text, so the order of setter calls decides what it contains. Stream takes its fields from a
 * JSON text and forms its id from aid and vid. Stream, Chat and Rpc also carry a User part, the
 * owner, which can be set from a User without touching their own fields.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <utility>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/chat.h"
#include "Sdk/v3/entity/log.h"
#include "Sdk/v3/entity/num.h"
#include "Sdk/v3/entity/pkg.h"
#include "Sdk/v3/entity/rpc.h"
#include "Sdk/v3/entity/session.h"
#include "Sdk/v3/entity/status.h"
#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/entity/user.h"

using namespace zuva;

namespace {

// A failed parse marks the test as failed but does not stop it, so the caller still gets a value
// and must check its type before relying on it.
Json::Value parsed(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(json::parse(text, value)) << text;
    return value;
}

}  // namespace

TEST(UserRecord, NewUserHasRoleTwoChannelZuvaAndEmptyExtend) {
    User user;
    EXPECT_EQ(user.role(), 2);
    EXPECT_EQ(user.channel(), "zuva");
    EXPECT_EQ(user.getUserExtendJson(), "");
    EXPECT_EQ(user.getUser_extend(), "");
    EXPECT_EQ(user.getSession_id(), "");
}

TEST(UserRecord, SetUserIdBuildsProfileText) {
    User user;
    user.setUserId("7");
    // setUserId alone is enough to build the text, which then also holds the default role and
    // channel.
    Json::Value profile = parsed(user.getUser_extend());
    // Stops the test here, because looking up a member by name is an error on a Json::Value that
    // is neither an object nor null.
    ASSERT_TRUE(profile.isObject());
    EXPECT_EQ(profile["user_id"], Json::Value("7"));
    EXPECT_EQ(profile["role"], Json::Value(2));
    EXPECT_EQ(profile["channel"], Json::Value("zuva"));
    // Has to come before the lookup below: operator[] on a non-const Json::Value adds a missing
    // member as null, so isNull alone would pass without it.
    EXPECT_TRUE(profile.isMember("privilege"));
    EXPECT_TRUE(profile["privilege"].isNull());
    for (const char* key : {"user_nickname", "user_avatar", "login_id", "os", "version_code", "sdk", "device",
                            "room_name"}) {
        EXPECT_EQ(profile[key], Json::Value("")) << key;
    }
    // Four members checked one by one plus the eight in the loop make 12, so the text holds
    // nothing else.
    EXPECT_EQ(profile.size(), 12u);
    // Compact, keys in order.
    EXPECT_EQ(user.getUser_extend().find(' '), std::string::npos);
    // A match at position 0 is a prefix test; channel sorts before device.
    EXPECT_EQ(user.getUser_extend().rfind("{\"channel\":\"zuva\",\"device\":\"\"", 0), 0u);
}

TEST(UserRecord, NonRefreshingSetterWaitsForNextRefresh) {
    User user;
    user.setUserId("7");
    // Changes the field but leaves the stored text as it was.
    user.setUserAvatar("a.png");
    EXPECT_EQ(parsed(user.getUser_extend())["user_avatar"], Json::Value(""));
    EXPECT_EQ(user.userAvatar(), "a.png");
    // Rebuilds the text from all current fields, which brings in the avatar set earlier.
    user.setOs("linux");
    EXPECT_EQ(parsed(user.getUser_extend())["user_avatar"], Json::Value("a.png"));
}

TEST(UserRecord, SetUserExtendAppliesMembers) {
    struct Case {
        const char* text;
        const char* expectId;
        const char* expectSdk;
        int expectRole;
        // True where the getter must return the input unchanged. False just skips that check.
        bool keepsText;
    };
    // Types count member by member. A number is taken for sdk (5 becomes "5") but ignored for
    // user_id, and true is ignored for sdk. A role must be a whole number: 3.0 gives 3, while 3.5
    // and "1" leave the default 2. Text that is no JSON object changes no field but is still
    // stored.
    const Case cases[] = {
        {"not json", "", "", 2, true},
        {"[1,2]", "", "", 2, true},
        {"{\"sdk\":5}", "", "5", 2, true},  // no user id: the form is the stored text itself
        {"{\"user_id\":\"9\",\"sdk\":\"pc\",\"role\":1}", "9", "pc", 1, false},
        {"{\"user_id\":9,\"role\":\"1\",\"sdk\":true}", "", "", 2, true},
        {"{\"role\":3.0}", "", "", 3, true},
        {"{\"role\":3.5}", "", "", 2, true},
    };
    for (const Case& c : cases) {
        User user;
        user.setUser_extend(c.text);
        EXPECT_EQ(user.userId(), c.expectId) << c.text;
        EXPECT_EQ(user.sdk(), c.expectSdk) << c.text;
        EXPECT_EQ(user.role(), c.expectRole) << c.text;
        if (c.keepsText) {
            EXPECT_EQ(user.getUser_extend(), c.text);
        }
    }
}

TEST(UserRecord, SetUserExtendRebuildsAtEachRefreshInOrder) {
    User user;
    // Gives the text an older channel to keep, so the test can tell which members are applied
    // after the last rebuild.
    user.setChannel("old");
    user.setUser_extend(
        "{\"user_id\":\"1\",\"user_avatar\":\"av\",\"version_code\":\"v9\",\"device\":\"pc\",\"channel\":\"new\","
        "\"room_name\":\"r\",\"privilege\":{\"b\":1,\"a\":[true]}}");
    Json::Value stored = parsed(user.getUser_extend());
    EXPECT_EQ(stored["user_avatar"], Json::Value("av"));
    EXPECT_EQ(stored["version_code"], Json::Value("v9"));
    EXPECT_EQ(stored["device"], Json::Value("pc"));
    EXPECT_EQ(stored["channel"], Json::Value("old"));  // set after the last refresh
    EXPECT_EQ(stored["room_name"], Json::Value(""));
    // Compared as parsed values, so the order of the keys does not matter here.
    EXPECT_EQ(stored["privilege"], parsed("{\"a\":[true],\"b\":1}"));
    EXPECT_EQ(user.channel(), "new");
    // The field has the new room name although the stored text above still shows none.
    EXPECT_EQ(user.roomName(), "r");
    // The getter returns compact text with sorted keys: b came before a in the input, and a comes
    // first here.
    EXPECT_EQ(user.privilege(), "{\"a\":[true],\"b\":1}");
}

TEST(UserRecord, GetJsonEmbedsTextsAsStrings) {
    User user;
    user.setSession_id("s1");
    user.setRoom_sdk_id("r1");
    user.setSession_extend("{\"x\":1}");
    user.setUser_extend("{\"nick\":\"n\"}");
    // Both extend texts go in as JSON strings with escaped quotes, not as nested objects, so a
    // reader has to parse them a second time. No user id was set, so user_extend is still the text
    // given above.
    EXPECT_EQ(user.getJson(),
              "{\"room_sdk_id\":\"r1\",\"session_extend\":\"{\\\"x\\\":1}\",\"session_id\":\"s1\","
              "\"user_extend\":\"{\\\"nick\\\":\\\"n\\\"}\"}");
}

TEST(UserRecord, EqualityBySessionId) {
    User a, b;
    a.setSession_id("s");
    b.setSession_id("s");
    a.setUserId("1");
    b.setUserId("2");
    // The user ids differ, which shows that they play no part in the comparison.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.setSession_id("t");
    EXPECT_TRUE(a != b);
}

TEST(UserRecord, CopyIsDeepAndMovedFromIsSafe) {
    User a;
    a.setUserId("1");
    User b = a;
    // Must not reach a, so the two records may not share their data.
    b.setUserId("2");
    EXPECT_EQ(a.userId(), "1");
    User c = std::move(a);
    EXPECT_EQ(c.userId(), "1");
    EXPECT_EQ(a.userId(), "");  // NOLINT(bugprone-use-after-move): reads defaults, no crash
    // A moved-from record can be assigned to and used again.
    a = c;
    EXPECT_EQ(a.userId(), "1");
}

TEST(StreamRecord, Defaults) {
    Stream s;
    // These values hold until a readable stream info arrives; the tests below use the width of 160
    // to see whether one was applied.
    EXPECT_EQ(s.getVideoWidth(), 160);
    EXPECT_EQ(s.getVideoHeight(), 90);
    EXPECT_EQ(s.getStartBitrate(), 300);
    EXPECT_EQ(s.getMaxBitrate(), 500);
    EXPECT_EQ(s.getAvgBitrate(), 400);
    EXPECT_EQ(s.getTargetBitrate(), 400);
    EXPECT_EQ(s.getMinBitrate(), 200);
    EXPECT_EQ(s.getMaxFramerate(), 15);
    EXPECT_EQ(s.getVid(), 0u);
    EXPECT_EQ(s.getAid(), 0u);
    EXPECT_EQ(s.getVideoType(), 3);
    EXPECT_EQ(s.getContentType(), 2);
    EXPECT_FALSE(s.isLive());
    EXPECT_EQ(s.getIp(), "");
    EXPECT_EQ(s.getVideoCodecCode(), 1);
    EXPECT_EQ(s.getAudioCodecCode(), 2);
    EXPECT_FALSE(s.getVideoHide());
    EXPECT_EQ(s.getServerGroup(), "zuva");
    EXPECT_EQ(s.getStreamId(), "");
    EXPECT_EQ(s.getStatus_id(), "");
    EXPECT_EQ(s.role(), 2);
}

TEST(StreamRecord, SetStreamInfoOverwritesEveryField) {
    Stream s;
    // Names just four members. The others do not keep their defaults: width goes from 160 to 0 and
    // the server group from "zuva" to empty.
    s.setStreamInfo("{\"aid\":11,\"vid\":12,\"avg_bitrate\":350,\"max_bitrate\":600}");
    // The id is aid and vid joined by an underscore.
    EXPECT_EQ(s.getStreamId(), "11_12");
    EXPECT_EQ(s.getAvgBitrate(), 350);
    EXPECT_EQ(s.getMaxBitrate(), 600);
    EXPECT_EQ(s.getVideoWidth(), 0);
    EXPECT_EQ(s.getServerGroup(), "");
    EXPECT_EQ(s.getVideoCodecCode(), 0);
    EXPECT_EQ(s.getStreamInfo(), "{\"aid\":11,\"vid\":12,\"avg_bitrate\":350,\"max_bitrate\":600}");
}

TEST(StreamRecord, SetStreamInfoReadsAllMembers) {
    Stream s;
    // Neighbouring numbers differ, so a value read into the wrong field shows up, such as 3 for
    // the average bitrate and 4 for the target.
    s.setStreamInfo(
        "{\"aid\":1,\"vid\":2,\"session_id\":\"ss\",\"width\":640,\"height\":480,\"start_bitrate\":1,"
        "\"max_bitrate\":2,\"avg_bitrate\":3,\"target_bitrate\":4,\"min_bitrate\":5,\"max_framerate\":30,"
        "\"video_type\":7,\"content_type\":8,\"live\":true,\"ip\":\"10.0.0.1\",\"server_group\":\"g\","
        "\"video_codec_code\":9,\"audio_codec_code\":10,\"video_hide\":true,\"has_video\":true}");
    EXPECT_EQ(s.getStreamId(), "1_2");
    EXPECT_EQ(s.getSessionId(), "ss");
    EXPECT_EQ(s.getSession_id(), "");  // the owner's session id is separate
    EXPECT_EQ(s.getVideoWidth(), 640);
    EXPECT_EQ(s.getVideoHeight(), 480);
    EXPECT_EQ(s.getStartBitrate(), 1);
    EXPECT_EQ(s.getMaxBitrate(), 2);
    EXPECT_EQ(s.getAvgBitrate(), 3);
    EXPECT_EQ(s.getTargetBitrate(), 4);
    EXPECT_EQ(s.getMinBitrate(), 5);
    EXPECT_EQ(s.getMaxFramerate(), 30);
    EXPECT_EQ(s.getVideoType(), 7);
    EXPECT_EQ(s.getContentType(), 8);
    EXPECT_TRUE(s.isLive());
    EXPECT_EQ(s.getIp(), "10.0.0.1");
    EXPECT_EQ(s.getServerGroup(), "g");
    EXPECT_EQ(s.getVideoCodecCode(), 9);
    EXPECT_EQ(s.getAudioCodecCode(), 10);
    EXPECT_TRUE(s.getVideoHide());
}

TEST(StreamRecord, UnreadableOrWrongTypedInfo) {
    struct Case {
        const char* text;
        const char* streamId;
        int width;
    };
    // Two kinds of bad input. Text that is not a JSON object, which includes the valid array [],
    // leaves the record alone, so the width stays 160. An object is applied even if its members
    // have the wrong type, so the width becomes 0. For the ids, 4294967295 is the largest 32-bit
    // unsigned value and is kept, one more reads as 0, and so does -1; 11.0 counts as 11.
    const Case cases[] = {
        {"", "", 160},                                       // does not parse: nothing changes
        {"{bad", "", 160},
        {"[]", "", 160},
        {"{\"aid\":\"11\",\"vid\":-1,\"width\":\"640\"}", "0_0", 0},  // wrong types read as 0, never throw
        {"{\"aid\":4294967295,\"vid\":4294967296,\"width\":[1]}", "4294967295_0", 0},
        {"{\"aid\":11.0,\"vid\":{},\"width\":null}", "11_0", 0},
    };
    for (const Case& c : cases) {
        Stream s;
        s.setStreamInfo(c.text);
        EXPECT_EQ(s.getStreamId(), c.streamId) << c.text;
        EXPECT_EQ(s.getVideoWidth(), c.width) << c.text;
        // The text is stored even when no field was taken from it.
        EXPECT_EQ(s.getStreamInfo(), c.text);
    }
}

TEST(StreamRecord, EqualityByStreamIdAndCopies) {
    User owner1, owner2;
    owner1.setSession_id("a");
    owner2.setSession_id("b");
    Stream s1(owner1), s2(owner2);
    s1.setStreamInfo("{\"aid\":1,\"vid\":2}");
    s2.setStreamInfo("{\"aid\":1,\"vid\":2,\"width\":5}");
    // Both have the id "1_2", so they are equal despite different owners and widths.
    EXPECT_TRUE(s1 == s2);
    EXPECT_FALSE(s1 != s2);
    s1.setStatus_id("st");
    Stream copy(s1);
    EXPECT_EQ(copy.getStatus_id(), "st");
    EXPECT_EQ(copy.getStreamInfo(), "{\"aid\":1,\"vid\":2}");
    EXPECT_EQ(copy.getSession_id(), "a");
    Stream moved(std::move(copy));
    EXPECT_EQ(moved.getStatus_id(), "st");
    EXPECT_EQ(moved.getSession_id(), "a");
    moved = owner2;  // replaces the owner only
    EXPECT_EQ(moved.getSession_id(), "b");
    // The stream's own fields survive the change of owner.
    EXPECT_EQ(moved.getStreamId(), "1_2");
}

TEST(StreamRecord, GetJson) {
    User owner;
    owner.setSession_id("s");
    owner.setRoom_sdk_id("r");
    Stream s(owner);
    s.setStreamInfo("{\"aid\":1}");
    // The owner's members and stream_info share one flat object with sorted keys. stream_info is
    // the text as it was set, not one rebuilt from the fields, so members that were absent stay
    // absent.
    EXPECT_EQ(s.getJson(),
              "{\"room_sdk_id\":\"r\",\"session_extend\":\"\",\"session_id\":\"s\",\"stream_info\":\"{\\\"aid\\\":1}\","
              "\"user_extend\":\"\"}");
}

TEST(ChatRpcRecords, FieldsOwnerAndCopies) {
    User sender;
    sender.setSession_id("s");
    Chat chat(sender);
    chat.setMessage("hi");
    // Too large for 32 bits, so the field and its accessors must be wider.
    chat.setAdd_time(1700000000123LL);
    chat.setSend_session_id("s");
    chat.setReceive_session_id("r");
    Chat copy = chat;
    EXPECT_EQ(copy.getMessage(), "hi");
    EXPECT_EQ(copy.getAdd_time(), 1700000000123LL);
    EXPECT_EQ(copy.getSession_id(), "s");
    Chat moved(std::move(chat));
    EXPECT_EQ(moved.getReceive_session_id(), "r");
    EXPECT_EQ(chat.getSession_id(), "s");  // NOLINT(bugprone-use-after-move): the owner part was copied

    Rpc rpc;
    EXPECT_EQ(rpc.getType(), 0);
    EXPECT_EQ(rpc.getDelay(), 0);
    // Also above the 32-bit range, the largest unsigned value there being 4294967295.
    rpc.setType(5000000000LL);
    rpc.setDelay(3);
    rpc.setSend_type(2);
    // Assigning a User replaces the owner part; the checks on the copy show that type, delay and
    // send type stay.
    rpc = sender;
    Rpc rpcCopy = rpc;
    EXPECT_EQ(rpcCopy.getType(), 5000000000LL);
    EXPECT_EQ(rpcCopy.getDelay(), 3);
    EXPECT_EQ(rpcCopy.getSend_type(), 2);
    EXPECT_EQ(rpcCopy.getSession_id(), "s");
}

TEST(SmallRecords, DefaultsAndAccessors) {
    Log log;
    EXPECT_EQ(log.getLog(), "");
    EXPECT_EQ(log.getCode(), 0);
    // Three different numbers show which argument goes where: code, level, then length.
    Log full("line", 1, 2, 3);
    Log copy = full;
    EXPECT_EQ(copy.getLog(), "line");
    EXPECT_EQ(copy.getCode(), 1);
    EXPECT_EQ(copy.getLevel(), 2);
    EXPECT_EQ(copy.getLength(), 3);

    Num num;
    EXPECT_EQ(num.getValue(), 0);
    num.setValue(5000000000L);
    EXPECT_EQ(num.getValue(), 5000000000L);

    Session session;
    session.setSession_id("i");
    session.setSession_token("t");
    EXPECT_EQ(session.getSession_id(), "i");
    EXPECT_EQ(session.getSession_token(), "t");

    Status status;
    EXPECT_EQ(status.getTag(), "");
    status.setStatus_id("1");
    status.setTag("stream");
    Status statusCopy;
    statusCopy = status;
    // Changed after the assignment, so the checks below fail if the copy shares data with its
    // source.
    status.setTag("x");
    EXPECT_EQ(statusCopy.getTag(), "stream");
    EXPECT_EQ(statusCopy.getStatus_id(), "1");

    Pkg pkg;
    EXPECT_EQ(pkg.getType(), 0);
    pkg.setMessage("m");
    pkg.setType(9);
    Pkg pkgMoved(std::move(pkg));
    EXPECT_EQ(pkgMoved.getMessage(), "m");
    EXPECT_EQ(pkg.getMessage(), "");  // NOLINT(bugprone-use-after-move): reads defaults, no crash
    // As with User, a moved-from Pkg can take a new value, and the type of 9 comes back with it.
    pkg = pkgMoved;
    EXPECT_EQ(pkg.getType(), 9);
}
