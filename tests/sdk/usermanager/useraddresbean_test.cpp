/*
 * Checks how UserAddResBean turns a room reply into users, streams, statuses and snapshots. The
 * helpers build states in the reply's nested form: a profile is JSON text inside a stream status,
 * which is again JSON text inside the state's status_extend. The tests follow such a reply into
 * the collections and their order, then feed in untagged, wrongly typed and unreadable input. The
 * last two tests call setUsersJson on a filled bean, which swaps the user list or leaves it alone.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/useraddresbean.h"

using zuva::UserAddResBean;

namespace {

// Gives text, not a Json::Value, because user_extend holds the profile as a string:
// profile("u-s1", 2) is an object with user_id "u-s1" and role 2, written out.
std::string profile(const std::string& userId, int role) {
    Json::Value value(Json::objectValue);
    value["user_id"] = userId;
    value["role"] = role;
    return zuva::json::write(value);
}

// A room state tagged "stream" whose status_extend is a stream status text of an owner with the role.
Json::Value streamState(const std::string& statusId, const std::string& sessionId, int ownerRole) {
    Json::Value extend(Json::objectValue);
    extend["room_sdk_id"] = "room-1";
    extend["session_id"] = sessionId;
    extend["session_extend"] = "{}";
    extend["user_extend"] = profile("u-" + statusId, ownerRole);
    // The id is pasted between two raw string pieces without escaping, so "st1" gives
    // {"stream_id":"st1"}. An id with a quote or backslash would break the inner JSON.
    extend["stream_info"] = R"({"stream_id":")" + statusId + R"("})";
    Json::Value state(Json::objectValue);
    state["tag"] = "stream";
    state["status_id"] = statusId;
    state["session_id"] = sessionId;
    state["status_extend"] = zuva::json::write(extend);
    return state;
}

std::vector<std::string> statusIds(const UserAddResBean& bean) {
    std::vector<std::string> ids;
    for (const auto& status : bean.statuses) ids.push_back(status.status_id);
    return ids;
}

}  // namespace

TEST(UserAddResBeanTest, ReadsMembersStreamsStatusesAndSnapshots) {
    Json::Value reply(Json::objectValue);
    reply["errorcode"] = 0;
    for (const char* session : {"s1", "s2"}) {
        Json::Value member(Json::objectValue);
        member["session_id"] = session;
        member["room_sdk_id"] = "room-1";
        member["user_extend"] = profile(std::string("u-") + session, 2);
        reply["user_list"].append(member);
    }
    // The two lookups create the missing members, and the first append turns the null value into
    // an array.
    Json::Value& streams = reply["status_map"]["stream"];
    streams.append(streamState("st-other", "s1", 2));
    streams.append(streamState("st-assist", "s2", 3));
    streams.append(streamState("st-teacher", "s3", 1));
    Json::Value board(Json::objectValue);
    board["tag"] = "board";
    board["status_id"] = "b1";
    board["status_extend"] = "{}";
    reply["status_map"]["a_board"].append(board);
    Json::Value snap(Json::objectValue);
    snap["message"] = "page 3";
    snap["type"] = 12;
    snap["send_session_id"] = "s1";
    reply["snapshot_map"]["page"] = snap;
    // Assigning a Json::Value copies it, so the "page" entry keeps "page 3" while "lock" gets the
    // new message with the same type and sender.
    snap["message"] = "lock";
    reply["snapshot_map"]["lock"] = snap;

    const UserAddResBean bean(zuva::json::write(reply));

    ASSERT_EQ(bean.users.size(), 2u);
    EXPECT_EQ(bean.users.front().session_id, "s1");
    EXPECT_EQ(bean.users.back().session_id, "s2");
    EXPECT_EQ(bean.users.back().toUser().userId(), "u-s2");

    std::vector<std::string> streamIds;
    for (const auto& stream : bean.streams) streamIds.push_back(stream.status_id);
    // The owners' roles come out as 1, 3, 2, which is neither ascending nor the order of the reply
    // (2, 3, 1). The statuses below keep the reply's order within the "stream" list.
    EXPECT_EQ(streamIds, (std::vector<std::string>{"st-teacher", "st-assist", "st-other"}));
    // Session "s3" does not occur in user_list, so a stream is kept even when its owner is not
    // among the users.
    EXPECT_EQ(bean.streams.front().session_id, "s3");

    // Every member of status_map in key order ("a_board" before "stream"), the streams included.
    EXPECT_EQ(statusIds(bean), (std::vector<std::string>{"b1", "st-other", "st-assist", "st-teacher"}));

    ASSERT_EQ(bean.snapshots.size(), 2u);
    EXPECT_EQ(bean.snapshots.at("page").getMessage(), "page 3");
    EXPECT_EQ(bean.snapshots.at("page").getType(), 12);
    EXPECT_EQ(bean.snapshots.at("lock").getMessage(), "lock");
    EXPECT_EQ(bean.snapshots.at("lock").getSend_session_id(), "s1");
}

TEST(UserAddResBeanTest, StreamStateWithoutExtendGivesAStatusButNoStream) {
    const UserAddResBean bean(
        R"({"status_map":{"stream":[{"tag":"stream","status_id":"st1","session_id":"s1","status_extend":""}]}})");
    EXPECT_TRUE(bean.streams.empty());
    EXPECT_EQ(statusIds(bean), (std::vector<std::string>{"st1"}));
}

TEST(UserAddResBeanTest, OnlyTheStreamTagMakesStreams) {
    Json::Value reply(Json::objectValue);
    Json::Value tagged = streamState("st1", "s1", 2);
    tagged["tag"] = "video";
    reply["status_map"]["stream"].append(tagged);
    Json::Value numeric = streamState("st2", "s1", 2);
    numeric["tag"] = 5;  // read as the text "5"
    reply["status_map"]["stream"].append(numeric);
    reply["status_map"]["stream"].append("not an object");
    const UserAddResBean bean(zuva::json::write(reply));
    EXPECT_TRUE(bean.streams.empty());
    // The non-object element still becomes a (default) status.
    EXPECT_EQ(statusIds(bean), (std::vector<std::string>{"st1", "st2", ""}));
    EXPECT_EQ(bean.statuses.front().tag, "video");
}

TEST(UserAddResBeanTest, UnreadableRepliesAndWrongKindsLeaveCollectionsEmpty) {
    // Each text is unparsable, empty or has the wrong kind somewhere: an object or null for
    // user_list, an array for status_map, an object for the list under "stream", a string for
    // snapshot_map. The constructor must also not throw, since that would end the test.
    for (const char* text : {"", "not json", "[1,2]", "{}", R"({"user_list":{"a":1}})", R"({"status_map":[1]})",
                             R"({"status_map":{"stream":{"tag":"stream"}}})", R"({"snapshot_map":"x"})",
                             R"({"user_list":null,"status_map":null,"snapshot_map":null})"}) {
        const UserAddResBean bean(text);
        EXPECT_TRUE(bean.users.empty()) << text;
        EXPECT_TRUE(bean.streams.empty()) << text;
        EXPECT_TRUE(bean.statuses.empty()) << text;
        EXPECT_TRUE(bean.snapshots.empty()) << text;
    }
}

TEST(UserAddResBeanTest, MemberListReplyReplacesOnlyTheUsers) {
    UserAddResBean bean(R"({"user_list":[{"session_id":"old"}],"status_map":{"k":[{"status_id":"x"}]}})");
    bean.setUsersJson(R"({"errorcode":0,"user_list":[{"session_id":"n1"},{"session_id":"n2"}]})");
    ASSERT_EQ(bean.users.size(), 2u);
    EXPECT_EQ(bean.users.front().session_id, "n1");
    EXPECT_EQ(statusIds(bean), (std::vector<std::string>{"x"}));
}

TEST(UserAddResBeanTest, MemberListReplyIsReadStrictly) {
    // Comments, a non-container root, a missing or null list: the record stays as it was.
    for (const char* text : {R"({"user_list":[{"session_id":"n1"}]} // note)", R"("text")", R"({"errorcode":0})",
                             R"({"user_list":null})", "[]", "broken"}) {
        // A fresh bean for each text keeps the cases independent. The first text holds a usable
        // list with "n1", so the trailing comment alone must be what gets it rejected.
        UserAddResBean bean(R"({"user_list":[{"session_id":"old"}]})");
        bean.setUsersJson(text);
        ASSERT_EQ(bean.users.size(), 1u) << text;
        EXPECT_EQ(bean.users.front().session_id, "old") << text;
    }
}
