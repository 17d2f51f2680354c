// Input the web services refuse before it is stored or served: text that is not UTF-8, calls
// without the keys they need, requests whose framing is in doubt, and names made up by a caller.
#include <ctime>

#include "Sdk/utils/jsonutil.h"
#include "httpconnection.h"
#include "store/database.h"
#include "web/defaultsalt.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The byte sequences that are not UTF-8: two bytes that start nothing, a lead byte followed by
// ASCII, a surrogate and an overlong slash.
const std::vector<std::string> kBadText = {"bad\xFF\xFE", "\xC3\x28", "\xED\xA0\x80", "\xC0\xAF"};

class WebInput : public WebFixture {
protected:
    // The reply text of a signed GET, as it came.
    std::string rawApi(Params params, const WebSession& session) {
        params["ver"] = "2";
        params["timestamp"] = std::to_string(std::time(nullptr));
        params["user_session"] = session.session;
        params["user_type"] = session.userType;
        return get("/v2.php?" + testsigner::signedQuery(params, kDefaultSigningSalt));
    }

    int64_t userId(Database& database, const std::string& account) {
        return database.number("SELECT user_id FROM users WHERE account = ?", {account});
    }
};

// A request that asks for the connection to end: the server answers it and closes.
const char kClosingRequest[] = "GET /admin/web/journal HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

TEST_F(WebInput, TextThatIsNotUtf8IsRefusedAndNothingIsStored) {
    const WebSession student = logIn("student1", "orvaneLearn1");
    for (const std::string& bad : kBadText) {
        SCOPED_TRACE(testing::PrintToString(bad));
        EXPECT_EQ(10001,
                  api("client", "note_add", student, {{"oct_id", "1001"}, {"note_content", bad}})["code"].asInt());
        EXPECT_EQ(10001,
                  api("client", "file_share", student,
                      {{"oct_id", "1001"}, {"file_name", bad}, {"file_url", "http://x/f"}, {"file_ext", "pdf"}})["code"]
                      .asInt());
        // A key that is not UTF-8 is refused the same way.
        EXPECT_EQ(10001,
                  api("client", "note_add", student, {{"oct_id", "1001"}, {"note_content", "x"}, {bad, "1"}})["code"]
                      .asInt());
        EXPECT_EQ(10001, requestToken(bad, "orvaneLearn1")["code"].asInt());
        EXPECT_EQ(10001, tokenLogIn(bad)["code"].asInt());
    }
    EXPECT_EQ(0u, api("client", "note_detail", student, {{"oct_id", "1001"}})["data"]["notes"].size());
    EXPECT_EQ(0u, api("client", "file_lists", student, {{"oct_id", "1001"}})["data"].size());
}

TEST_F(WebInput, RowsStoredEarlierWithBadBytesGoOutAsValidJson) {
    {
        Database database;
        std::string error;
        ASSERT_TRUE(database.open(dataDir.file("data/school.sqlite"), error)) << error;
        const int64_t student = userId(database, "student1");
        ASSERT_GT(database.insert("INSERT INTO notes(oct_id, user_id, note_content, add_time) VALUES(1001, ?, ?, 1)",
                                  {student, std::string("note \xFF\xFE end")}),
                  0);
        ASSERT_GT(database.insert("INSERT INTO shared_files(oct_id, user_id, file_name, file_url, file_ext, add_time) "
                                  "VALUES(1001, ?, ?, 'http://x/f', 'pdf', 1)",
                                  {student, std::string("shared\xFF")}),
                  0);
    }
    const WebSession student = logIn("student1", "orvaneLearn1");
    const WebSession teacher = logIn("teacher1", "orvaneTeach1");
    struct Case {
        const WebSession* who;
        Params params;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {&student,
         {{"act", "client"}, {"method", "note_detail"}, {"oct_id", "1001"}},
         std::string("note ") + kReplacement + kReplacement + " end"},
        {&student,
         {{"act", "client"}, {"method", "file_lists"}, {"oct_id", "1001"}},
         std::string("shared") + kReplacement},
        {&teacher,
         {{"act", "client"}, {"method", "file_lists"}, {"oct_id", "1001"}},
         std::string("shared") + kReplacement},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.params.at("method"));
        const std::string body = rawApi(item.params, *item.who);
        EXPECT_TRUE(zuva::json::isUtf8(body));
        Json::Value reply;
        ASSERT_TRUE(zuva::json::parseStrict(body, reply)) << body;
        EXPECT_EQ(0, reply["status"].asInt()) << body;
        EXPECT_NE(std::string::npos, body.find(item.expected)) << body;
    }
}

struct RequiredKeys {
    std::string act;
    std::string method;
    std::string account;
    std::vector<std::string> keys;
};

// Every call and the keys its client always sends; a call that is not listed may leave out every
// key of its own (the list filters, the optional "room_no", "max_time", the evaluation texts).
const std::vector<RequiredKeys> kRequired = {
    {"client", "note_add", "student1", {"oct_id", "note_content"}},
    {"client", "note_detail", "student1", {"oct_id"}},
    {"client", "note_upload", "student1", {"file_length", "file_type", "oct_id"}},
    {"room", "screenshot", "student1", {"file_length", "oct_id"}},
    {"client", "file_lists", "student1", {"oct_id"}},
    {"client", "file_share", "student1", {"oct_id", "file_name", "file_url", "file_ext"}},
    {"zuva_client", "client_log", "student1", {"op"}},
    {"device_environmental_test", "web_add", "student1", {"apply_remark"}},
    {"client", "comment_add", "student1", {"comment_star", "comment_label", "comment_desc"}},
    {"comment", "comment_add", "student1", {"oct_id"}},
    {"room", "join", "student1", {"oct_id", "order_id"}},
    {"zuva_courseware", "upload", "teacher1", {"file_length", "file_type"}},
    {"zuva_courseware", "video_upload", "teacher1", {"file_length", "file_type"}},
    {"zuva_courseware",
     "add",
     "teacher1",
     {"oct_id", "courseware_name", "courseware_url", "cat_id", "tag_id", "file_size"}},
    {"zuva_courseware", "video_add", "teacher1", {"video_name", "video_url", "video_size"}},
    {"zuva_courseware", "edit", "teacher1", {"courseware_id", "cat_id", "tag_id"}},
    {"zuva_courseware", "change", "teacher1", {"courseware_id", "url"}},
    {"zuva_courseware", "del", "teacher1", {"courseware_id"}},
    {"zuva_courseware", "video_del", "teacher1", {"v_id"}},
    {"zuva_client_playback", "lists", "teacher1", {"oct_id", "count"}},
    {"banner", "banner_list", "teacher1", {"banner_recommend"}},
    {"vudad_paper_task", "lists", "student1", {"limit"}},
    {"vudad_paper_task", "edit", "student1", {"task_id", "task_status"}},
    {"client", "latest_ver", "teacher1", {"client_type"}},
    {"ver", "upgrade", "teacher1", {"ver_no"}},
};

TEST_F(WebInput, EveryCallRefusesAMissingKeyItNeeds) {
    const std::map<std::string, WebSession> sessions = {{"student1", logIn("student1", "orvaneLearn1")},
                                                        {"teacher1", logIn("teacher1", "orvaneTeach1")}};
    for (const RequiredKeys& call : kRequired) {
        for (const std::string& missing : call.keys) {
            SCOPED_TRACE(call.act + "/" + call.method + " without " + missing);
            Params params;
            for (const std::string& key : call.keys) {
                if (key != missing) params[key] = "1";
            }
            const Json::Value reply = api(call.act, call.method, sessions.at(call.account), params);
            EXPECT_EQ(10001, reply["code"].asInt()) << zuva::json::write(reply);
            EXPECT_NE(std::string::npos, reply["error"].asString().find(missing)) << zuva::json::write(reply);
        }
    }
    // The note that once was stored empty.
    EXPECT_EQ(0u, api("client", "note_detail", sessions.at("student1"), {{"oct_id", "1001"}})["data"]["notes"].size());
}

// A courseware edit's new name is one line of text of at most 200 bytes; a refused name changes
// nothing, a good one is what the list shows.
TEST_F(WebInput, EditedCoursewareNameIsOnePlainLine) {
    const WebSession teacher = logIn("teacher1", "orvaneTeach1");
    const Json::Value found =
        api("zuva_courseware", "lists", teacher, {{"count", "30"}, {"courseware_name", "Geometry slides"}});
    ASSERT_EQ(1u, found["data"].size()) << zuva::json::write(found);
    const std::string id = found["data"][0]["courseware_id"].asString().empty()
                               ? std::to_string(found["data"][0]["courseware_id"].asInt64())
                               : found["data"][0]["courseware_id"].asString();
    const struct {
        std::string name;
        bool taken;
    } cases[] = {{"", false}, {"two\nlines", false}, {std::string(201, 'x'), false}, {"Geometry slides", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        const Json::Value reply =
            api("zuva_courseware", "edit", teacher,
                {{"courseware_id", id}, {"cat_id", "40"}, {"tag_id", "30"}, {"courseware_name", c.name}});
        EXPECT_EQ(c.taken ? 0 : 1, reply["status"].asInt()) << zuva::json::write(reply);
        if (!c.taken) EXPECT_EQ(10001, reply["code"].asInt());
    }
    const Json::Value after =
        api("zuva_courseware", "lists", teacher, {{"count", "30"}, {"courseware_name", "Geometry slides"}});
    EXPECT_EQ(1u, after["data"].size());
}

// A POST whose Content-Length is `lengths` (one header each); the body does not matter, since it
// is never read.
std::string postWithLengths(const std::vector<std::string>& lengths) {
    std::string request = "POST /v2.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& length : lengths) request += "Content-Length: " + length + "\r\n";
    return request + "\r\n";
}

TEST_F(WebInput, ContentLengthsThatAreNotOneRunOfDigitsGet400OnTheWebAndBackupListeners) {
    WebOptions options = webOptions();
    options.backupHost = "127.0.0.3";
    restartWith(options);
    const std::vector<std::vector<std::string>> cases = {{"abc"}, {"0x10"}, {"+10"}, {"1, 2"}, {""}, {"5", "6"}};
    for (const std::string host : {"127.0.0.1", "127.0.0.3"}) {
        for (const auto& lengths : cases) {
            SCOPED_TRACE(host + " " + testing::PrintToString(lengths));
            HttpConnection connection(host, port());
            ASSERT_TRUE(connection.send(postWithLengths(lengths)));
            EXPECT_EQ(400, connection.nextStatus());
            // The connection carries nothing more: it ends with the refusal.
            EXPECT_TRUE(connection.closedByServer());
        }
    }
}

TEST_F(WebInput, ARequestHiddenBehindAnUnreadableLengthIsNeverServed) {
    // The hidden request: a call anyone may make, so it would be served if it were read.
    const Params banner{{"act", "banner"},
                        {"method", "banner_list"},
                        {"banner_recommend", "12"},
                        {"ver", "2"},
                        {"timestamp", std::to_string(std::time(nullptr))}};
    const std::string hidden =
        "GET /v2.php?" + testsigner::signedQuery(banner, kDefaultSigningSalt) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // A header block that fills the library's first read exactly, so the hidden request is the
    // next thing the connection has to read.
    std::string head = "POST /v2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: abc\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    head += std::string(4096 - head.size() - end.size(), 'a') + end;
    ASSERT_EQ(4096u, head.size());
    {
        HttpConnection connection("127.0.0.1", port());
        ASSERT_TRUE(connection.send(head + hidden));
        EXPECT_EQ(400, connection.nextStatus());
        // The connection ends with the refusal, the hidden request unread.
        EXPECT_TRUE(connection.closedByServer());
    }
    EXPECT_FALSE(adminGet("/admin/web/journal?call=banner/banner_list")["calls"].isMember("banner/banner_list"));

    // Valid requests one after another on one connection are all answered.
    HttpConnection connection("127.0.0.1", port());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(connection.send(hidden));
        EXPECT_EQ(200, connection.nextStatus());
    }
    ASSERT_TRUE(connection.send(kClosingRequest));
    EXPECT_EQ(200, connection.nextStatus());
    EXPECT_EQ(3,
              adminGet("/admin/web/journal?call=banner/banner_list")["calls"]["banner/banner_list"]["count"].asInt());
}

TEST_F(WebInput, MadeUpCallsShareOneJournalEntry) {
    httplib::Client client("127.0.0.1", port());
    client.set_keep_alive(true);
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        const Params params{{"act", "act" + n}, {"method", "method" + n}, {"ver", "2"}};
        auto reply = client.Get(("/v2.php?" + testsigner::signedQuery(params, kDefaultSigningSalt)).c_str());
        ASSERT_TRUE(reply);
        if (i % 100 == 0) {
            client.Get(("/?act=made_up" + n + "&encode=x").c_str());
        }
    }
    const Json::Value calls = adminGet("/admin/web/journal")["calls"];
    EXPECT_EQ(1000, calls["unknown"]["count"].asInt());
    EXPECT_EQ(10, calls["signon/unknown"]["count"].asInt());
    EXPECT_EQ(2u, calls.size()) << zuva::json::write(calls);
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
