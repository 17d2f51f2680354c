// The media-server list and the recording switch over HTTP, their fault modes and admin calls.
#include <gtest/gtest.h>

#include <chrono>

#include "Sdk/utils/jsonutil.h"
#include "mediafixture.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

const std::string kListPath = "/v1/server/group";
const std::string kRecordPath = "/v1/switchrecord";
// A fresh server knows this namespace; a test that replaces the namespaces makes the same request
// fail with Code 2.
const std::string kListRequest = R"({"namespace":"zuva"})";

using MediaListTest = MediaServerFixture;

// A server_map list read the way the media helper reads it: host -> port, text or number.
std::map<std::string, int> ports(const Json::Value& list) {
    // A null list gives an empty map, which then differs from the expected hosts. Text that is no
    // number makes std::stoi throw and so fails the test, so lists with a port such as "x" must be
    // compared as JSON text instead.
    std::map<std::string, int> out;
    for (const std::string& host : list.getMemberNames()) {
        std::string text;
        EXPECT_TRUE(zuva::json::scalarText(list[host], text)) << host;
        out[host] = std::stoi(text);
    }
    return out;
}

TEST_F(MediaListTest, NamesEveryRelayHostInEveryList) {
    const zuva::HttpRs result = post(kListPath, kListRequest);
    ASSERT_TRUE(result.success) << result.getErrorInfo();
    EXPECT_EQ(200, result.httpCode);
    const Json::Value reply = parsed(result);
    EXPECT_EQ(0, zuva::json::getInt(reply, "Code", -1));
    const Json::Value& map = reply["Data"]["server_map"];
    const std::map<std::string, int> relays = {
        {"127.0.0.1", mediaPort()}, {"127.0.0.2", mediaPort()}, {"127.0.0.3", mediaPort()}};
    EXPECT_EQ(relays, ports(map["rtppub"]));
    EXPECT_EQ(relays, ports(map["rtpsub"]));
    // Ports are numbers unless text_ports asks otherwise; the map comparison above would accept
    // both forms.
    EXPECT_TRUE(map["rtppub"]["127.0.0.2"].isIntegral());
    // The live list names the same hosts but carries its own port, 1935, not the relays' port.
    const std::map<std::string, int> live = {{"127.0.0.1", 1935}, {"127.0.0.2", 1935}, {"127.0.0.3", 1935}};
    EXPECT_EQ(live, ports(map["rtppub_live"]));
}

TEST_F(MediaListTest, ListsFollowTheirConfiguration) {
    const std::string port = std::to_string(mediaPort());
    // A list set to false disappears from the reply, while an empty array leaves an empty object.
    // An object of hosts and ports is passed on as given, even with a port like "x", whereas an
    // array of hosts gets the relays' port.
    struct Case {
        const char* settings;
        const char* expected;  // the server_map, with PORT for the relays' port
    };
    const Case cases[] = {
        {R"({"rtppub":["127.0.0.2","127.0.0.3"],"rtpsub":[],"rtppub_live":false,"text_ports":["127.0.0.2"]})",
         R"({"rtppub":{"127.0.0.2":"PORT","127.0.0.3":PORT},"rtpsub":{}})"},
        {R"({"rtppub":"relays","rtpsub":["127.0.0.9"],"rtppub_live":["127.0.0.1"],"text_ports":true})",
         R"({"rtppub":{"127.0.0.1":"PORT","127.0.0.2":"PORT","127.0.0.3":"PORT"},"rtppub_live":{"127.0.0.1":"1935"},)"
         R"("rtpsub":{"127.0.0.9":"PORT"}})"},
        {R"({"rtppub":{"10.1.1.1":"7000","media.example":7001,"127.0.0.5":"x"},"rtpsub":false,"text_ports":false})",
         R"({"rtppub":{"10.1.1.1":"7000","127.0.0.5":"x","media.example":7001},"rtppub_live":{"127.0.0.1":1935}})"},
    };
    for (const Case& c : cases) {
        Json::Value settings;
        ASSERT_TRUE(zuva::json::parseObject(c.settings, settings)) << c.settings;
        admin("/admin/media/list", settings);
        std::string expected = c.expected;
        // Quotes around PORT stay in place, so with port 5004 the text form becomes "5004" and the
        // bare form the number 5004. The search can restart from the front each time because the
        // digits put in never contain PORT.
        for (size_t at = expected.find("PORT"); at != std::string::npos; at = expected.find("PORT")) {
            expected.replace(at, 4, port);
        }
        const Json::Value reply = parsed(post(kListPath, kListRequest));
        // Compared as written text, which also tells 1935 from "1935". Hosts and lists in the
        // expected strings must therefore stand in the sorted order in which JsonCpp writes
        // members.
        EXPECT_EQ(expected, zuva::json::write(reply["Data"]["server_map"])) << c.settings;
    }
    // A port given as text and as a number reads the same.
    Json::Value settings;
    ASSERT_TRUE(
        zuva::json::parseObject(R"({"rtppub":"relays","rtpsub":"relays","text_ports":["127.0.0.1"]})", settings));
    admin("/admin/media/list", settings);
    const Json::Value map = parsed(post(kListPath, kListRequest))["Data"]["server_map"];
    EXPECT_TRUE(map["rtppub"]["127.0.0.1"].isString());
    EXPECT_EQ(ports(map["rtppub"])["127.0.0.1"], ports(map["rtppub"])["127.0.0.2"]);
}

TEST_F(MediaListTest, KnowsOnlyItsNamespaces) {
    Json::Value reply = parsed(post(kListPath, R"({"namespace":"elsewhere"})"));
    EXPECT_EQ(2, zuva::json::getInt(reply, "Code", -1));
    EXPECT_FALSE(zuva::json::getString(reply, "Message").empty());
    // An unknown namespace is still answered with a JSON reply, but one without any server list.
    EXPECT_FALSE(reply.isMember("Data"));
    EXPECT_EQ(0, zuva::json::getInt(parsed(post(kListPath, R"({"namespace":"orvane"})")), "Code", -1));

    Json::Value settings;
    // Appending to the missing member creates an array with this one name. It replaces the names
    // known so far, so the request for "zuva" that worked before now gets Code 2.
    settings["namespaces"].append("school");
    admin("/admin/media/list", settings);
    EXPECT_EQ(2, zuva::json::getInt(parsed(post(kListPath, kListRequest)), "Code", -1));
    EXPECT_EQ(0, zuva::json::getInt(parsed(post(kListPath, R"({"namespace":"school"})")), "Code", -1));
}

TEST_F(MediaListTest, BadRequestsGetAClearErrorReply) {
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // The oversized body is well-formed JSON with a known namespace, so its 200000 bytes of
    // padding are the one reason left for the 413.
    const Case cases[] = {
        {"not JSON", "namespace=zuva", 400},
        {"a JSON array", R"(["zuva"])", 400},
        {"no namespace", "{}", 400},
        {"a namespace that is no text", R"({"namespace":5})", 400},
        {"an empty namespace", R"({"namespace":""})", 400},
        {"an oversized body", R"({"namespace":"zuva","pad":")" + std::string(200000, 'x') + "\"}", 413},
    };
    for (const Case& c : cases) {
        const zuva::HttpRs result = post(kListPath, c.body);
        // `success` means that an HTTP reply came back, whatever its status, so it has to hold for
        // the refusals too.
        ASSERT_TRUE(result.success) << c.what << ": " << result.getErrorInfo();
        EXPECT_EQ(c.status, result.httpCode) << c.what;
        // Code and Message are checked for the 400 replies; for the 413 the status is enough.
        if (c.status == 400) {
            const Json::Value reply = parsed(result);
            EXPECT_EQ(1, zuva::json::getInt(reply, "Code", -1)) << c.what;
            EXPECT_FALSE(zuva::json::getString(reply, "Message").empty()) << c.what;
        }
    }
    // After all the refused bodies the server still answers a proper request.
    EXPECT_EQ(0, zuva::json::getInt(parsed(post(kListPath, kListRequest)), "Code", -1));
}

TEST_F(MediaListTest, ReplyFaultsShapeTheAnswer) {
    Json::Value fault;
    fault["reply"] = "code";
    fault["code"] = 7;
    fault["message"] = "maintenance";
    // One call uses the fault up; without a count it stays until it is replaced, as the second
    // half of this test shows.
    fault["count"] = 1;
    admin("/admin/media/list", fault);
    Json::Value reply = parsed(post(kListPath, kListRequest));
    EXPECT_EQ(7, zuva::json::getInt(reply, "Code", -1));
    EXPECT_EQ("maintenance", zuva::json::getString(reply, "Message"));
    EXPECT_FALSE(reply.isMember("Data"));
    // Counted: the next call is answered normally.
    EXPECT_TRUE(parsed(post(kListPath, kListRequest))["Data"].isObject());

    // A fresh object keeps the old code, message and count of 1 out of the next call. With that
    // count the second turn of the loop below would get a normal answer.
    fault = Json::Value(Json::objectValue);
    fault["reply"] = "nodata";
    admin("/admin/media/list", fault);
    for (int i = 0; i < 2; ++i) {
        reply = parsed(post(kListPath, kListRequest));
        EXPECT_EQ(0, zuva::json::getInt(reply, "Code", -1));
        EXPECT_FALSE(reply.isMember("Data"));
    }
    // "normal" is how a fault without a count is ended.
    fault["reply"] = "normal";
    admin("/admin/media/list", fault);
    EXPECT_TRUE(parsed(post(kListPath, kListRequest))["Data"]["server_map"].isObject());
}

TEST_F(MediaListTest, SilenceHoldsTheCallUntilCleared) {
    Json::Value rule;
    rule["all"] = true;
    rule["mode"] = "noreply";
    // The path is given without its leading slash, and `all` applies the rule without naming a
    // client.
    rule["path"] = "v1/server/group";
    admin("/admin/fault", rule);
    // A time-out of 1 second keeps the wait short; the default would hold the test for 5.
    const zuva::HttpRs held = post(kListPath, kListRequest, 1);
    EXPECT_FALSE(held.success);
    EXPECT_EQ(28, held.curlCode);  // the client's own time-out

    Json::Value clear;
    clear["all"] = true;
    clear["mode"] = "clear";
    // The held call does not use the rule up, so it has to be cleared before the list answers
    // again.
    admin("/admin/fault", clear);
    EXPECT_EQ(0, zuva::json::getInt(parsed(post(kListPath, kListRequest)), "Code", -1));
}

TEST_F(MediaListTest, ATlsAddressAnsweredByThePlainListenerFailsWithCurlError35) {
    // The limit of 4000 ms below lies under the client's time-out of 5 seconds, so a handshake
    // that merely hangs cannot pass for one that fails at once.
    const auto start = std::chrono::steady_clock::now();
    const zuva::HttpRs tls = zuva::Httper::getInstance()->postJSON(url(kListPath, "https"), kListRequest, 5);
    EXPECT_FALSE(tls.success);
    EXPECT_EQ(35, tls.curlCode) << tls.getErrorInfo();
    EXPECT_LT(zvtest::msSince(start), 4000) << "the handshake failure should come at once, not by time-out";
    // The plain form of the same address answers.
    EXPECT_EQ(0, zuva::json::getInt(parsed(post(kListPath, kListRequest)), "Code", -1));
}

TEST_F(MediaListTest, RecordingRequestsAreRecordedAndAnswered) {
    const zuva::HttpRs result = post(kRecordPath, R"({"aid":"123","types":1,"vid":"456"})");
    EXPECT_EQ(200, result.httpCode);
    EXPECT_EQ(0, zuva::json::getInt(parsed(result), "Code", -1));

    Json::Value fault;
    fault["reply"] = "refuse";
    fault["count"] = 1;
    admin("/admin/media/record", fault);
    const zuva::HttpRs refused = post(kRecordPath, R"({"aid":"camera","types":2,"vid":"7"})");
    EXPECT_EQ(503, refused.httpCode);
    // The default is 0 here, not -1, because the check is for a code other than 0: a reply without
    // any code must fail it.
    EXPECT_NE(0, zuva::json::getInt(parsed(refused), "Code", 0));

    // `fault` still carries its count of 1, so this one is also gone after a single call and the
    // next request meets the normal checks.
    fault["reply"] = "nonjson";
    admin("/admin/media/record", fault);
    const zuva::HttpRs notJson = post(kRecordPath, R"({"aid":"1","types":1,"vid":"2"})");
    EXPECT_EQ(200, notJson.httpCode);
    // Together with the null below, this tells a reply that is no JSON object from an empty one.
    EXPECT_FALSE(notJson.replyBody.empty());
    EXPECT_TRUE(parsed(notJson).isNull());

    // Here aid is a number where text is required. The request is refused as a whole, and its
    // record below has empty fields, even for the vid that was well formed.
    const zuva::HttpRs bad = post(kRecordPath, R"({"aid":1,"types":1,"vid":"2"})");
    EXPECT_EQ(400, bad.httpCode);
    EXPECT_EQ(1, zuva::json::getInt(parsed(bad), "Code", -1));

    Json::Value rule;
    rule["all"] = true;
    rule["mode"] = "noreply";
    rule["path"] = "v1/switchrecord";
    admin("/admin/fault", rule);
    // The client gives up after 1 second, yet the request reached the server and must be recorded,
    // as "held".
    EXPECT_EQ(28, post(kRecordPath, R"({"aid":"3","types":2,"vid":"4"})", 1).curlCode);

    const Json::Value records = listing()["records"];
    // Five requests were sent and each leaves a record, whatever its answer. The ASSERT also
    // guards the loop below, which indexes the five expected entries by the number of records.
    ASSERT_EQ(5u, records.size()) << zuva::json::write(records);
    struct Expected {
        const char* aid;
        int types;
        const char* vid;
        const char* answer;
    };
    const Expected expected[] = {{"123", 1, "456", "accept"},
                                 {"camera", 2, "7", "refuse"},
                                 {"1", 1, "2", "nonjson"},
                                 {"", 0, "", "bad request"},
                                 {"3", 2, "4", "held"}};
    for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
        EXPECT_EQ(expected[i].aid, zuva::json::getString(records[i], "aid")) << i;
        EXPECT_EQ(expected[i].types, zuva::json::getInt(records[i], "types")) << i;
        EXPECT_EQ(expected[i].vid, zuva::json::getString(records[i], "vid")) << i;
        EXPECT_EQ(expected[i].answer, zuva::json::getString(records[i], "answer")) << i;
        // Records are numbered from 1 in the order of arrival, so index 0 has seq 1.
        EXPECT_EQ(static_cast<int>(i + 1), zuva::json::getInt(records[i], "seq")) << i;
    }
    // Times may be equal on a fast run, so only a step backwards fails.
    EXPECT_LE(zuva::json::getInt64(records[0], "at_ms"), zuva::json::getInt64(records[4], "at_ms"));
}

TEST_F(MediaListTest, AdminStaysOnTheServersOwnAddress) {
    const std::string elsewhere = "http://127.0.0.2:" + std::to_string(server->httpPort()) + "/admin/media";
    const zuva::HttpRs result = zuva::Httper::getInstance()->get(elsewhere, 5);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(7, result.curlCode) << result.getErrorInfo();  // connection refused
}

TEST_F(MediaListTest, BadAdminInputIsRefusedAndChangesNothing) {
    const Json::Value before = listing();
    ASSERT_TRUE(before.isObject());
    struct Case {
        const char* path;
        const char* body;
    };
    // Several bodies join an acceptable part to a bad one, such as a relay mode of "drop" with a
    // drop-share that lacks its percent, or a new namespace list with a reply code of 0. If the
    // good half were applied before the refusal, the listing compared at the end would differ.
    const Case cases[] = {
        {"/admin/media/host", "not json"},
        {"/admin/media/host", R"({"host":"127.0.0.9","echo":"drop"})"},
        {"/admin/media/host", R"({"all":true})"},
        {"/admin/media/host", R"({"all":true,"relay":"sideways"})"},
        {"/admin/media/host", R"({"host":"127.0.0.2","relay":"drop","echo":"drop-share"})"},
        {"/admin/media/host", R"({"host":"127.0.0.2","echo":"drop-share","percent":101})"},
        {"/admin/media/host", R"({"all":true,"echo":"delay","delay_ms":99999})"},
        {"/admin/media/host", R"({"all":true,"echo":"drop-share","percent":5,"seed":-1})"},
        {"/admin/media/list", R"({"rtppub":[1,2]})"},
        {"/admin/media/list", R"({"rtppub":"127.0.0.1"})"},
        {"/admin/media/list", R"({"rtpsub":["127.0.0.2"],"rtppub":{"h":[1]}})"},
        {"/admin/media/list", R"({"namespaces":"zuva"})"},
        {"/admin/media/list", R"({"namespaces":["school"],"reply":"code","code":0})"},
        {"/admin/media/list", R"({"text_ports":"yes"})"},
        {"/admin/media/record", R"({"reply":"maybe"})"},
        {"/admin/media/record", R"({"reply":"refuse","count":-1})"},
    };
    for (const Case& c : cases) {
        const zuva::HttpRs result = post(c.path, c.body);
        EXPECT_EQ(400, result.httpCode) << c.path << " " << c.body;
        const Json::Value reply = parsed(result);
        // Admin replies use "errorcode" and "errormsg", where the list and recording calls use
        // "Code" and "Message".
        EXPECT_EQ(1, zuva::json::getInt(reply, "errorcode", -1)) << c.body;
        EXPECT_FALSE(zuva::json::getString(reply, "errormsg").empty()) << c.body;
    }
    // Compared once after all cases, so a difference here does not tell which of them caused it.
    EXPECT_EQ(zuva::json::write(before), zuva::json::write(listing()));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
