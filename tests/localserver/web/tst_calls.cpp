// Every act/method of the web API: the shape each answers for a valid session, a clear failure
// without one, and the role and ownership checks.
#include <ctime>
#include <functional>
#include <set>

#include "Sdk/utils/jsonutil.h"
#include "peer/signalpeer.h"
#include "store/database.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

using Check = std::function<void(const Json::Value& data)>;

// Checks the web API mainly through a table: an entry names a call, the account that makes it, its
// parameters and a check for the data in the reply. One test walks the table, makes each call with
// a session and again without, and then compares the covered names with those the server says it
// serves, so a call added to the server needs an entry here. The entries share one server and its
// data, so their order counts. The remaining tests cover roles and ownership, homework, the backup
// host, the upgrade answer and a restart, and use the same session helper or log in themselves.
struct CallCase {
    std::string act;
    std::string method;
    std::string account;  // who calls it
    Params params;
    Check check;
    // Comes last and defaults to true, so only the two public calls, the comment tags and the
    // banner list, have to spell it out.
    bool needsSession = true;
};

// sessionOf reads this with at(), so an account used in the table but missing here throws instead
// of trying to log in without a password.
const std::map<std::string, std::string> kPasswords = {{"teacher1", "orvaneTeach1"}, {"teacher2", "orvaneTeach2"},
                                                       {"student1", "orvaneLearn1"}, {"student2", "orvaneLearn2"},
                                                       {"support1", "orvaneHelp1"},  {"classteacher1", "orvaneClass1"}};

// A missing member reads as null, so it fails just like a member of the wrong type. An empty
// string passes. EXPECT lets the loop go on and report each bad member.
void hasStrings(const Json::Value& object, std::initializer_list<const char*> members) {
    for (const char* member : members)
        EXPECT_TRUE(object[member].isString()) << member << " in " << zuva::json::write(object);
}

// A number sent as text, such as "3", fails here, while 3.0 would pass, because isIntegral goes by
// the value.
void hasNumbers(const Json::Value& object, std::initializer_list<const char*> members) {
    for (const char* member : members)
        EXPECT_TRUE(object[member].isIntegral()) << member << " in " << zuva::json::write(object);
}

// An array with at least `count` objects, each checked.
Check arrayOf(size_t count, const Check& each) {
    // Both arguments are captured by copy, because the returned check is stored in the table and
    // runs long after the arguments are gone.
    return [count, each](const Json::Value& data) {
        // ASSERT leaves only this lambda, not the test that called it, so the walk through the
        // table goes on after a failure here.
        ASSERT_TRUE(data.isArray()) << zuva::json::write(data);
        // Without a minimum, an empty array would pass, since there would be no item to check.
        EXPECT_GE(data.size(), count) << zuva::json::write(data);
        for (const Json::Value& item : data) each(item);
    };
}

// For calls where only the status, code and error around the data matter.
const Check kAnything = [](const Json::Value&) {};

// The entries run from top to bottom and some change data, so a new one has to be placed with
// care. The courseware and video lists, for instance, expect two rows and come before the deletes,
// and courseware 2 is changed before it is deleted.
std::vector<CallCase> callCases() {
    // Taken when the table is built, so that op_time is the time of the run and not a fixed
    // moment.
    const std::string now = std::to_string(std::time(nullptr));
    return {
        {"client",
         "order_list",
         "teacher1",
         {},
         [](const Json::Value& data) {
             // The orders are grouped as one array per day in an object. This must stop the check
             // on any other type, because getMemberNames below works only on an object or null.
             ASSERT_TRUE(data["order_order"].isObject());
             ASSERT_TRUE(data["free_order"].isArray());
             hasNumbers(data, {"order_oct_tt_num", "order_student_num", "free_total_tt_num"});
             EXPECT_EQ(2, data["order_oct_tt_num"].asInt());
             // Counts over all days, so the result does not depend on the days on which the two
             // lessons fall. It must agree with order_oct_tt_num.
             size_t booked = 0;
             for (const std::string& day : data["order_order"].getMemberNames()) {
                 for (const Json::Value& order : data["order_order"][day]) {
                     ++booked;
                     hasStrings(order,
                                {"order_id", "oct_id", "is_act", "is_upload", "tt_name", "student_name", "student_pic",
                                 "teacher_name", "teacher_pic", "cat_name", "tag_name", "course_name", "teacher_id"});
                     hasNumbers(order, {"start_time", "end_time"});
                 }
             }
             EXPECT_EQ(2u, booked);
         }},
        {"client",
         "history",
         "student1",
         {},
         arrayOf(2,
                 [](const Json::Value& lesson) {
                     hasStrings(lesson, {"oct_id", "teacher_name", "course_name", "teacher_pic"});
                     hasNumbers(lesson, {"start_time_id", "end_time_id", "is_note", "is_report", "is_courseware"});
                 })},
        {"client",
         "note_upload",
         "teacher1",
         {{"file_length", "10"}, {"file_type", "jpg"}, {"oct_id", "1001"}},
         [](const Json::Value& data) {
             hasStrings(data, {"file_url", "upload_url"});
         }},
        {"client", "note_add", "student1", {{"oct_id", "1001"}, {"note_content", "line one\nline two"}}, kAnything},
        {"client",
         "note_detail",
         "student1",
         {{"oct_id", "1004"}},
         [](const Json::Value& data) {
             hasStrings(data, {"course_name", "teacher_name"});
             hasNumbers(data, {"start_time_id", "end_time_id"});
             // Exactly one note, although note_add has just run: that call wrote to lesson 1001
             // and this one reads lesson 1004.
             ASSERT_EQ(1u, data["notes"].size());
             hasStrings(data["notes"][0], {"note_content"});
         }},
        {"client",
         "device_add",
         "teacher1",
         {{"client_ver", "5.0.3"}, {"os", "Debian 12"}, {"mac", "00:11"}},
         kAnything},
        {"client",
         "comment_add",
         "student1",
         {{"comment_star", "4"}, {"comment_label", ""}, {"comment_desc", "ok"}},
         kAnything},
        {"client",
         "file_lists",
         "student1",
         {{"oct_id", "1004"}},
         arrayOf(1,
                 [](const Json::Value& file) {
                     hasStrings(file, {"file_name", "file_url", "file_ext"});
                 })},
        {"client",
         "file_share",
         "teacher1",
         {{"oct_id", "1001"}, {"file_name", "Slides"}, {"file_url", "http://x/y.pdf"}, {"file_ext", "pdf"}},
         kAnything},
        {"client",
         "latest_ver",
         "teacher1",
         {{"client_type", "14"}, {"client_ver", "5.0.3"}},
         [](const Json::Value& data) {
             hasStrings(data, {"client_ver", "client_desc", "client_url", "sha256"});
         }},
        {"room",
         "join",
         "teacher1",
         {{"order_id", "5001"}, {"oct_id", "1001"}},
         [](const Json::Value& data) {
             // This answer holds a second data object inside the usual one, so the members sit one
             // level deeper than in most entries.
             hasStrings(data["data"], {"room_id", "oct_id"});
             hasNumbers(data["data"], {"comment_id", "teach_report_id"});
             EXPECT_EQ("1001", data["data"]["oct_id"].asString());
         }},
        {"room", "is_admin", "support1", {}, kAnything},
        {"room",
         "support",
         "student1",
         {},
         arrayOf(2,
                 [](const Json::Value& staff) {
                     hasStrings(staff, {"admin_name", "admin_pic", "area_name", "admin_desc", "room_no"});
                     hasNumbers(staff, {"admin_status"});
                 })},
        {"room",
         "test_join",
         "student1",
         {{"room_no", "T100"}},
         [](const Json::Value& data) { EXPECT_EQ("T100", data["room_no"].asString()); }},
        {"room", "test_exit", "student1", {{"room_no", "T100"}}, kAnything},
        {"room",
         "screenshot",
         "teacher1",
         {{"file_length", "2048"}, {"oct_id", "1001"}},
         [](const Json::Value& data) { hasStrings(data, {"upload_url"}); }},
        {"admin_client",
         "client_support",
         "student1",
         {},
         [](const Json::Value& data) {
             // Answers a single object, where room/support answers an array of staff with these
             // same members.
             hasStrings(data, {"admin_name", "admin_pic", "area_name", "admin_desc", "room_no"});
         }},
        {"zuva_client",
         "client_log",
         "teacher1",
         {{"op", "3"}, {"oct_id", "1001"}, {"ip", "127.0.0.1"}, {"op_time", now}},
         kAnything},
        {"device_environmental_test",
         "web_add",
         "student1",
         {{"apply_remark", "no sound"}, {"other_phone", "123"}},
         kAnything},
        {"zuva_courseware",
         "upload",
         "teacher1",
         {{"file_length", "100"}, {"file_type", "pptx"}},
         [](const Json::Value& data) {
             hasStrings(data, {"file_url", "upload_url"});
         }},
        {"zuva_courseware",
         "video_upload",
         "teacher1",
         {{"file_length", "100"}, {"file_type", "mp4"}},
         [](const Json::Value& data) {
             hasStrings(data, {"file_url", "upload_url"});
         }},
        {"zuva_courseware",
         "lists",
         "teacher1",
         {{"count", "30"}},
         arrayOf(2,
                 [](const Json::Value& ware) {
                     hasNumbers(ware, {"courseware_id", "file_size", "courseware_addtime", "cat_id", "tag_id",
                                       "change_status", "thumb_status"});
                     hasStrings(ware, {"courseware_name", "courseware_url", "change_url"});
                     // Required of each item, so a courseware without any urls has to send an
                     // empty array; null or a missing member fails.
                     EXPECT_TRUE(ware["urls"].isArray());
                 })},
        {"zuva_courseware",
         "video_lists",
         "teacher1",
         {{"count", "30"}},
         arrayOf(2,
                 [](const Json::Value& video) {
                     // v_id is text, while courseware_id in the list above is a number.
                     hasStrings(video, {"v_id", "video_name", "video_url"});
                     hasNumbers(video, {"video_size", "addtime"});
                 })},
        {"zuva_courseware",
         "add",
         "teacher1",
         {{"oct_id", "0"},
          {"courseware_name", "New"},
          {"courseware_url", "http://x/new.pptx"},
          {"cat_id", "5"},
          {"tag_id", "1"},
          {"file_size", "100"},
          {"versions", "1"},
          {"client_type", "2"}},
         kAnything},
        {"zuva_courseware",
         "video_add",
         "teacher1",
         {{"video_name", "Clip"}, {"video_url", "http://x/clip.mp4"}, {"video_size", "100"}},
         kAnything},
        {"zuva_courseware", "edit", "teacher1", {{"courseware_id", "1"}, {"cat_id", "6"}, {"tag_id", "2"}}, kAnything},
        {"zuva_courseware",
         "change",
         "teacher1",
         {{"courseware_id", "2"}, {"type", "2"}, {"url", "http://a|http://b"}},
         kAnything},
        {"zuva_courseware", "video_del", "teacher1", {{"v_id", "1"}}, kAnything},
        {"zuva_courseware", "del", "teacher1", {{"courseware_id", "2"}}, kAnything},
        {"zuva_client_playback",
         "lists",
         "student1",
         {{"oct_id", "1004"}, {"count", "30"}},
         arrayOf(2, [](const Json::Value& video) { hasStrings(video, {"playback_url"}); })},
        {"comment_tag",
         "lists",
         "student1",
         {},
         [](const Json::Value& data) {
             // Like room/join, this call wraps its result in an inner data member.
             ASSERT_TRUE(data["data"].isArray());
             EXPECT_EQ(4u, data["data"].size());
             for (const Json::Value& tag : data["data"]) hasStrings(tag, {"com_tag_id", "com_tag_name"});
         },
         false},
        {"comment",
         "comment_add",
         "student1",
         {{"oct_id", "1004"}, {"comment_type", "5"}, {"comment_tag", "1|2"}, {"event_type", "2"}},
         kAnything},
        {"banner",
         "banner_list",
         "teacher1",
         {{"channel_id", "2"}, {"banner_recommend", "13"}},
         arrayOf(1, [](const Json::Value& banner) { hasStrings(banner, {"banner_url"}); }),
         false},
        {"vudad_paper_task",
         "lists",
         "student1",
         {{"limit", "0"}},
         arrayOf(3,
                 [](const Json::Value& task) {
                     hasStrings(task, {"task_title", "tag_name", "task_id"});
                     hasNumbers(task, {"add_time", "task_status", "is_timeount", "level_id"});
                 })},
        {"vudad_paper_task", "edit", "student1", {{"task_id", "1"}, {"task_status", "2"}}, kAnything},
        {"ver",
         "upgrade",
         "teacher1",
         {{"ver_no", "orvane_client_5.0.3"}, {"type", "1"}, {"os", "linux"}, {"net", "{}"}},
         [](const Json::Value& data) {
             // Version 5.0.3 is behind, so the answer has to carry the full description of the
             // download. The answer for an up-to-date version has a test of its own below.
             hasStrings(data, {"ver_no", "desc", "url", "sha256"});
             EXPECT_TRUE(data["upgrade"].isBool());
             hasNumbers(data, {"size"});
             EXPECT_TRUE(data["add"].isObject());
             // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
             EXPECT_EQ(64u, data["sha256"].asString().size());
         }},
    };
}

class WebCalls : public WebFixture {
protected:
    // Logs an account in on first use and hands out the same session after that. googletest builds
    // a new fixture object for each test, so the map starts empty every time, but it is not
    // cleared when a test restarts the server.
    WebSession sessionOf(const std::string& account) {
        auto found = sessions_.find(account);
        if (found == sessions_.end()) found = sessions_.emplace(account, logIn(account, kPasswords.at(account))).first;
        return found->second;
    }

private:
    std::map<std::string, WebSession> sessions_;
};

TEST_F(WebCalls, EveryCallAnswersItsShapeWithASessionAndFailsWithout) {
    std::set<std::string> covered;
    for (const CallCase& call : callCases()) {
        // Adds the name of the call to any failure below, including those inside the shared
        // helpers, which could not tell one entry from another.
        SCOPED_TRACE(call.act + "/" + call.method);
        covered.insert(call.act + "/" + call.method);
        const Json::Value reply = api(call.act, call.method, sessionOf(call.account), call.params);
        // A refused call has no data worth checking, so this ends the whole test, and the entries
        // after it do not run.
        ASSERT_EQ(0, reply["status"].asInt()) << zuva::json::write(reply);
        EXPECT_EQ(0, reply["code"].asInt());
        // The error member has to be there on success too.
        EXPECT_TRUE(reply.isMember("error"));
        call.check(reply["data"]);

        // The table entry is const, so act and method are added to a copy; this form of api takes
        // them as ordinary parameters along with a null session.
        Params anonymous = call.params;
        anonymous["act"] = call.act;
        anonymous["method"] = call.method;
        const Json::Value without = api(anonymous, nullptr);
        if (call.needsSession) {
            EXPECT_EQ(1, without["status"].asInt());
            EXPECT_EQ(10003, without["code"].asInt());
            EXPECT_EQ("user_session is unknown or expired; please log in again", without["error"].asString());
        } else {
            EXPECT_EQ(0, without["status"].asInt());
        }
    }
    std::set<std::string> served;
    for (const std::string& name : server->web()->calls().calls()) served.insert(name);
    // Comparing sets fails on a served call without an entry here and ignores both order and
    // repeats.
    EXPECT_EQ(served, covered);
    // The session is valid, so an unknown method gets its own code, 10005, and not the 10003 of a
    // missing session.
    EXPECT_EQ(10005, api("client", "no_such_method", sessionOf("teacher1"))["code"].asInt());
}

TEST_F(WebCalls, RolesAndOwnershipAreChecked) {
    const WebSession student = sessionOf("student1");
    const WebSession teacher = sessionOf("teacher1");
    const WebSession otherTeacher = sessionOf("teacher2");
    EXPECT_EQ(10004, api("zuva_courseware", "add", student, {{"courseware_url", "u"}})["code"].asInt());
    // The same call on the same lesson succeeds for student1 in the table, so the refusal comes
    // from the caller's role.
    EXPECT_EQ(10004, api("comment", "comment_add", teacher, {{"oct_id", "1004"}})["code"].asInt());
    EXPECT_EQ(10004, api("admin_client", "client_support", teacher)["code"].asInt());
    EXPECT_EQ(10004, api("room", "is_admin", teacher)["code"].asInt());
    // Another teacher's lesson and another teacher's courseware.
    EXPECT_EQ(10004, api("room", "join", otherTeacher, {{"order_id", "5001"}, {"oct_id", "1001"}})["code"].asInt());
    EXPECT_EQ(10004, api("client", "note_detail", otherTeacher, {{"oct_id", "1004"}})["code"].asInt());
    // For courseware that belongs to someone else the code is 10008, not the 10004 given for a
    // lesson.
    EXPECT_EQ(10008, api("zuva_courseware", "del", otherTeacher, {{"courseware_id", "1"}})["code"].asInt());
    EXPECT_EQ(10008, api("room", "join", teacher, {{"order_id", "5004"}, {"oct_id", "1004"}})["code"].asInt());
    // Text that looks like SQL stays text.
    const Json::Value search = api("zuva_courseware", "lists", teacher, {{"courseware_name", "' OR 1=1 --"}});
    EXPECT_EQ(0, search["status"].asInt());
    // If the quote reached the SQL text, the condition would match every row or break the
    // statement. Status 0 with no rows shows that it was compared as a name.
    EXPECT_EQ(0u, search["data"].size());
    // The counterpart to the empty result above: the same filter does find a row when part of a
    // real name is given.
    EXPECT_EQ(1u, api("zuva_courseware", "lists", teacher, {{"courseware_name", "Fraction"}})["data"].size());
}

TEST_F(WebCalls, TeachersSeeAndMarkTheirStudentsHomework) {
    const WebSession teacher = sessionOf("teacher1");
    // teacher1 teaches student1 (three tasks) and student2 (one); teacher2 teaches them too.
    const Json::Value tasks = api("vudad_paper_task", "lists", teacher, {{"limit", "0"}});
    ASSERT_EQ(0, tasks["status"].asInt());
    // Three tasks and one make 4. A query that repeated a task for each teacher or lesson of the
    // student would return more.
    EXPECT_EQ(4u, tasks["data"].size());
    // Taken from the teacher's own list, so it is certain to be a task this teacher can see.
    const std::string taskId = tasks["data"][0]["task_id"].asString();
    EXPECT_EQ(0,
              api("vudad_paper_task", "edit", teacher, {{"task_id", taskId}, {"task_status", "2"}})["status"].asInt());
    // classteacher1 teaches nobody: nothing to see or mark.
    const WebSession stranger = sessionOf("classteacher1");
    EXPECT_EQ(0u, api("vudad_paper_task", "lists", stranger, {{"limit", "0"}})["data"].size());
    // The task exists, as teacher1 has just marked it, so 10008 depends on who asks and not on the
    // id.
    EXPECT_EQ(10008,
              api("vudad_paper_task", "edit", stranger, {{"task_id", taskId}, {"task_status", "1"}})["code"].asInt());
}

TEST_F(WebCalls, OrderListAlsoAnswersOnTheBackupHostOnly) {
    WebOptions options = webOptions();
    // Another loopback address on the same port, so only the address separates the backup host
    // from the main one.
    options.backupHost = "127.0.0.3";
    restartWith(options);
    // The login follows the restart, so the session comes from the server that is now running.
    const WebSession teacher = logIn("teacher1", "orvaneTeach1");

    // The request is put together by hand because it goes to the backup address. Every parameter
    // has to be in the map before the query is signed.
    Params order{{"act", "client"},
                 {"method", "order_list"},
                 {"ver", "2"},
                 {"user_session", teacher.session},
                 {"user_type", teacher.userType},
                 {"timestamp", std::to_string(std::time(nullptr))}};
    const std::string query = "/v2.php?" + testsigner::signedQuery(order, "orvane4local7school2signing");
    const Json::Value backup = httpGetJson("127.0.0.3", port(), query);
    EXPECT_EQ(0, backup["status"].asInt()) << zuva::json::write(backup);
    EXPECT_TRUE(backup["data"]["order_order"].isObject());

    // With another method the query has to be signed again. Everything else stays the same, so
    // 10005 is due to the method alone.
    order["method"] = "history";
    const Json::Value other =
        httpGetJson("127.0.0.3", port(), "/v2.php?" + testsigner::signedQuery(order, "orvane4local7school2signing"));
    EXPECT_EQ(10005, other["code"].asInt());
    // The journal files calls to the backup host under a prefix of their own, and the one
    // successful call is counted once.
    EXPECT_EQ(1u, adminGet("/admin/web/journal?call=backup/client/order_list")["calls"].size());
}

TEST_F(WebCalls, UpgradeAnswersOnlyTheVersionWhenUpToDate) {
    const Json::Value current = api("ver", "upgrade", sessionOf("teacher1"), {{"ver_no", "orvane_client_5.1.0"}});
    ASSERT_EQ(0, current["status"].asInt());
    // Comparing with a Json::Value checks the type as well as the text.
    EXPECT_EQ(Json::Value("orvane_client_5.1.0"), current["data"]["ver_no"]);
    EXPECT_FALSE(current["data"].isMember("url"));
}

// The demo lesson of teacher1 and student1 runs again at every start on a folder seeded before.
TEST_F(WebCalls, TheDemoLessonRunsAgainAfterARestart) {
    // The server has to be down before the test writes to its database file.
    stopServer();
    {
        // The inner block ends this object's life before the server starts on the same file again.
        Database database;
        std::string error;
        ASSERT_TRUE(database.open(dataDir.file("data/school.sqlite"), error)) << error;
        // Moves the lesson to the first hours of 1970 but keeps its length, 4600 - 1000 = 3600
        // seconds. Unless the start moves it, the checks below fail.
        ASSERT_TRUE(database.run("UPDATE lessons SET start_time = 1000, end_time = 4600 WHERE oct_id = 1001"));
    }
    std::string error;
    ASSERT_TRUE(startServer(&error)) << error;
    Database database;
    ASSERT_TRUE(database.open(dataDir.file("data/school.sqlite"), error)) << error;
    const int64_t now = std::time(nullptr);
    const int64_t start = database.number("SELECT start_time FROM lessons WHERE oct_id = 1001");
    // The lesson must have begun between 9 and 12 minutes ago, that is 540 to 720 seconds. The
    // range leaves room for the time that passes between the server's start and the reading of the
    // clock.
    EXPECT_LE(start, now - 9 * 60);
    EXPECT_GE(start, now - 12 * 60);
    // The end has to move along with the start; with an hour's length the lesson is still running
    // now.
    EXPECT_EQ(start + 3600, database.number("SELECT end_time FROM lessons WHERE oct_id = 1001"));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
