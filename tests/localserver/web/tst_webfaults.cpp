// Fault modes per call through the admin API, and the request journal.
#include <httplib.h>

#include "Sdk/utils/jsonutil.h"
#include "peer/signalpeer.h"
#include "waitfor.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

class WebFaults : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        teacher = logIn("teacher1", "orvaneTeach1");
    }

    Json::Value fault(Json::Value rule) {
        // A rule without a call is aimed at the order list, the one call orderList() makes. This
        // holds for "clear" too, so a clear of every call has to go through admin() directly.
        if (!rule.isMember("call")) rule["call"] = "client/order_list";
        return admin("/admin/web/fault", rule);
    }

    // The raw answer to a signed order-list request.
    httplib::Result orderList(int readTimeoutSeconds = 10) {
        // The request is built by hand and not with api(), because the tests need to see the bare
        // HTTP result: no answer at all, a body that is not JSON, or another HTTP status.
        Params params{{"act", "client"},
                      {"method", "order_list"},
                      {"ver", "2"},
                      {"user_session", teacher.session},
                      {"user_type", teacher.userType},
                      {"timestamp", std::to_string(std::time(nullptr))}};
        httplib::Client client("127.0.0.1", port());
        // The signed query is already encoded and has to go out unchanged.
        client.set_url_encode(false);
        client.set_read_timeout(readTimeoutSeconds, 0);
        return client.Get(("/v2.php?" + testsigner::signedQuery(params, "orvane4local7school2signing")).c_str());
    }

    WebSession teacher;
};

TEST_F(WebFaults, EachModeBehavesAsSetUntilCleared) {
    Json::Value rule;
    rule["mode"] = "refuse";
    ASSERT_EQ(0, fault(rule)["errorcode"].asInt());
    EXPECT_FALSE(orderList());  // the connection closes without an answer
    // Other calls are untouched.
    EXPECT_EQ(0, api("client", "history", teacher)["status"].asInt());

    rule["mode"] = "clear";
    // The reply to "clear" reports one rule, matching the single one set so far.
    EXPECT_EQ(1, fault(rule)["rules"].asInt());
    auto normal = orderList();
    ASSERT_TRUE(normal);
    EXPECT_EQ(0, parsed(normal->body)["status"].asInt());

    rule["mode"] = "notjson";
    fault(rule);
    auto notJson = orderList();
    ASSERT_TRUE(notJson);
    Json::Value ignored;
    EXPECT_FALSE(zuva::json::parse(notJson->body, ignored));

    admin("/admin/web/fault", parsed(R"({"mode":"clear","call":"client/order_list"})"));
    // The rule starts afresh so that no field of the previous mode is sent along with the new one.
    rule = Json::Value();
    rule["mode"] = "status";
    rule["status"] = 7;
    rule["code"] = 13001;
    rule["data"]["order_order"] = Json::Value(Json::objectValue);
    // With a count of 1 the rule serves the first request and is then spent, so the second one
    // gets the normal answer without a clear.
    rule["count"] = 1;
    fault(rule);
    const Json::Value envelope = parsed(orderList()->body);
    EXPECT_EQ(7, envelope["status"].asInt());
    EXPECT_EQ(13001, envelope["code"].asInt());
    EXPECT_TRUE(envelope["data"]["order_order"].isObject());
    EXPECT_EQ(0, parsed(orderList()->body)["status"].asInt());  // count 1: spent

    rule = Json::Value();
    rule["mode"] = "status";
    rule["status"] = 1;
    rule["error"] = "maintenance";
    // "status" goes into the JSON envelope, while "http_status" sets the status of the HTTP answer
    // itself.
    rule["http_status"] = 500;
    fault(rule);
    auto failed = orderList();
    EXPECT_EQ(500, failed->status);
    EXPECT_EQ("maintenance", parsed(failed->body)["error"].asString());
    // This clear names no call, unlike the earlier ones, and it goes past fault(), which would add
    // one.
    admin("/admin/web/fault", parsed(R"({"mode":"clear"})"));
    EXPECT_EQ(200, orderList()->status);
}

TEST_F(WebFaults, DelayAnswersLateAndSilenceHoldsUntilCleared) {
    Json::Value rule;
    rule["mode"] = "delay";
    rule["delay_ms"] = 300;
    rule["count"] = 1;
    fault(rule);
    // The clock starts after the rule is set, so the 300 ms are measured on the delayed request
    // alone.
    const auto start = zvtest::Clock::now();
    auto late = orderList();
    ASSERT_TRUE(late);
    EXPECT_GE(zvtest::msSince(start), 300);
    EXPECT_EQ(0, parsed(late->body)["status"].asInt());

    rule = Json::Value();
    rule["mode"] = "silence";
    fault(rule);
    // The client gives up after 1 second. The rule has no count, so it stays in force until the
    // clear below.
    EXPECT_FALSE(orderList(1));  // nothing comes within the client's patience
    admin("/admin/web/fault", parsed(R"({"mode":"clear","call":"client/order_list"})"));
    auto after = orderList();
    ASSERT_TRUE(after);
    EXPECT_EQ(0, parsed(after->body)["status"].asInt());
}

TEST_F(WebFaults, RulesForOneUserAndBadRulesAreRefused) {
    Json::Value rule;
    rule["mode"] = "notjson";
    // The rule names the student's account while orderList() sends the teacher's session, so the
    // order list must come back as usual.
    rule["user_id"] = "student1";
    fault(rule);
    auto mine = orderList();
    ASSERT_TRUE(mine);
    EXPECT_EQ(0, parsed(mine->body)["status"].asInt());  // teacher1 is not caught

    // The bad rules are an unknown mode, a delay of zero, a negative count and a body that is not
    // JSON.
    for (const char* bad :
         {R"({"mode":"bounce"})", R"({"mode":"delay","delay_ms":0})", R"({"mode":"refuse","count":-1})", "not json"}) {
        // The text is posted raw because fault() takes a Json::Value and could not send the last
        // case.
        httplib::Client client("127.0.0.1", port());
        auto raw = client.Post("/admin/web/fault", bad, "application/json");
        ASSERT_TRUE(raw);
        EXPECT_EQ(400, raw->status) << bad;
    }
}

TEST_F(WebFaults, JournalCountsCallsAndMasksSecrets) {
    // The log-in in SetUp() has already been recorded, so the journal is emptied before the calls
    // are counted.
    admin("/admin/web/journal/clear", Json::Value(Json::objectValue));
    api("client", "note_add", teacher, {{"oct_id", "1001"}, {"note_content", "n1"}});
    api("client", "note_add", teacher, {{"oct_id", "1001"}, {"note_content", "n2"}});
    const Json::Value calls = adminGet("/admin/web/journal?headers=Host")["calls"];
    ASSERT_TRUE(calls.isMember("client/note_add"));
    const Json::Value& noteAdd = calls["client/note_add"];
    // Both calls share one entry: the count adds up, while the parameters are those of the last
    // call only.
    EXPECT_EQ(2, noteAdd["count"].asInt());
    EXPECT_EQ("n2", noteAdd["last_params"]["note_content"].asString());
    EXPECT_EQ("***", noteAdd["last_params"]["user_session"].asString());
    EXPECT_EQ("1", noteAdd["last_params"]["user_type"].asString());
    EXPECT_TRUE(noteAdd["last_headers"].isMember("host"));
    EXPECT_EQ(1u, noteAdd["last_headers"].size());
    // The session never reaches the log either.
    EXPECT_FALSE(serverLog.contains(teacher.session));

    // Usage events are kept for the admin API.
    const std::string event = R"({"common":{"ap":"tea","cid":"abc"},"et":{"event":"start","entry":"2"}})";
    const Json::Value stored = parsed(get("/?events=" + testsigner::encode(event)));
    EXPECT_EQ(0, stored["status"].asInt());
    EXPECT_EQ(10001, parsed(get("/?events=%7Bnot"))["code"].asInt());
    const Json::Value events = adminGet("/admin/web/reports?kind=event")["reports"];
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("start", events[0]["et"]["event"].asString());
    // The journal counts both event requests, the refused one included, while only the valid one
    // was stored as a report.
    EXPECT_EQ(2, adminGet("/admin/web/journal?call=events")["calls"]["events"]["count"].asInt());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
