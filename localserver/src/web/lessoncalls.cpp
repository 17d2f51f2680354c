// Lessons and what is filed under them: the order list, finished lessons, notes, screenshots,
// shared files, class logs, ratings, device reports and feedback.
#include "Sdk/utils/jsonutil.h"
#include "demonotes.h"
#include "schoolcalls.h"

namespace orvane {
namespace localserver {

namespace {

// Finished lessons per history page.
constexpr int kHistoryPageSize = 10;

// One lesson as the order list shows it; ids and flags as text, times as numbers.
const char* const kOrderColumns =
    "CAST(l.order_id AS TEXT) AS order_id, CAST(l.oct_id AS TEXT) AS oct_id, l.start_time, l.end_time, "
    "l.course_name, l.cat_name, l.tag_name, CAST(l.teacher_id AS TEXT) AS teacher_id, t.name AS teacher_name, "
    "t.pic AS teacher_pic, COALESCE(s.name, '') AS student_name, COALESCE(s.pic, '') AS student_pic, "
    "CAST(l.is_act AS TEXT) AS is_act, "
    "CASE WHEN EXISTS (SELECT 1 FROM courseware c WHERE c.oct_id = CAST(l.oct_id AS TEXT)) THEN '1' ELSE '0' END "
    "AS is_upload, CAST((l.end_time - l.start_time) / 60 AS TEXT) AS tt_name, "
    "date(l.start_time, 'unixepoch', 'localtime') AS day "
    "FROM lessons l JOIN users t ON t.user_id = l.teacher_id LEFT JOIN users s ON s.user_id = l.student_id ";

// Both forms take one placeholder, so callers bind caller.userId once for it whichever side of the
// lesson the caller is on. The text is a fixed literal, and it names the alias l, which the
// surrounding query must give to lessons.
std::string mineCondition(const WebCaller& caller) {
    return isTeacherType(caller.userType) ? "l.teacher_id = ?" : "l.student_id = ?";
}

// Answers the lessons that have not ended yet, in two groups: booked ones filed by day and free
// ones as a plain list. A running lesson is still included, because the queries test end_time, not
// start_time, against now.
WebReply orderList(const SchoolData& school, const WebCallContext& context) {
    const WebCaller& caller = context.caller;
    const Json::Value booked =
        school.withUrls(school.database.rows(std::string("SELECT ") + kOrderColumns + "WHERE " + mineCondition(caller) +
                                                 " AND l.is_free = 0 AND l.end_time > ? ORDER BY l.start_time",
                                             {caller.userId, context.now}));
    // Free lessons: a teacher's own, or for anyone else every free lesson nobody has booked.
    const Json::Value free = school.withUrls(
        isTeacherType(caller.userType)
            ? school.database.rows(
                  std::string("SELECT ") + kOrderColumns +
                      "WHERE l.teacher_id = ? AND l.is_free = 1 AND l.end_time > ? ORDER BY l.start_time",
                  {caller.userId, context.now})
            : school.database.rows(std::string("SELECT ") + kOrderColumns +
                                       "WHERE l.is_free = 1 AND l.student_id IS NULL AND l.end_time > ? "
                                       "ORDER BY l.start_time",
                                   {context.now}));
    // Keyed by local date as YYYY-MM-DD, worked out in the query. Rows arrive sorted by
    // start_time, so appending keeps each day's lessons in order.
    Json::Value byDay(Json::objectValue);
    Json::Value students(Json::objectValue);
    for (Json::Value record : booked) {
        const std::string day = record["day"].asString();
        record.removeMember("day");
        // Used as a set: three lessons with one student leave one key, so the count below is of
        // distinct names. A lesson without a student has the empty name from COALESCE and adds
        // none.
        if (!record["student_name"].asString().empty()) students[record["student_name"].asString()] = true;
        byDay[day].append(record);
    }
    Json::Value freeList(Json::arrayValue);
    for (Json::Value record : free) {
        record.removeMember("day");
        freeList.append(record);
    }
    Json::Value data(Json::objectValue);
    data["order_order"] = byDay;
    data["free_order"] = freeList;
    data["order_oct_tt_num"] = static_cast<int>(booked.size());
    data["order_student_num"] = static_cast<int>(students.size());
    data["free_total_tt_num"] = static_cast<int>(freeList.size());
    return WebReply::success(data);
}

// Pages backwards through ended lessons, newest first. Because the query asks for end_time
// strictly below max_time, a client can send the end_time_id of its last row to go on without
// getting that row again.
WebReply history(const SchoolData& school, const WebCallContext& context) {
    int64_t maxTime = 0;
    // Without max_time the page starts at now. A later value gains nothing: with now 1000 and
    // max_time 5000 the second condition still stops at lessons ended by 1000.
    if (!webparams::integer(context.params, "max_time", maxTime, context.now)) return webparams::invalid("max_time");
    const WebCaller& caller = context.caller;
    // userId is bound twice: first for the is_note subquery, which looks for the caller's own
    // notes, then for mineCondition. The order of the values has to follow the placeholders.
    const Json::Value rows = school.database.rows(
        "SELECT CAST(l.oct_id AS TEXT) AS oct_id, l.start_time AS start_time_id, l.end_time AS end_time_id, "
        "t.name AS teacher_name, l.course_name, t.pic AS teacher_pic, "
        "EXISTS (SELECT 1 FROM notes n WHERE n.oct_id = l.oct_id AND n.user_id = ?) AS is_note, "
        "l.is_report, "
        "EXISTS (SELECT 1 FROM shared_files f WHERE f.oct_id = l.oct_id) OR "
        "EXISTS (SELECT 1 FROM courseware c WHERE c.oct_id = CAST(l.oct_id AS TEXT)) AS is_courseware "
        "FROM lessons l JOIN users t ON t.user_id = l.teacher_id WHERE " +
            mineCondition(caller) + " AND l.end_time < ? AND l.end_time <= ? ORDER BY l.end_time DESC LIMIT ?",
        {caller.userId, caller.userId, maxTime, context.now, kHistoryPageSize});
    return WebReply::success(school.withUrls(rows));
}

// Files a note of the caller under a lesson. The id is used in two forms: as text for the
// mayFileUnder check and as a number for the oct_id column.
WebReply noteAdd(const SchoolData& school, const WebCallContext& context) {
    const std::string octId = context.params.get("oct_id");
    int64_t oct = 0;
    if (octId.empty() || !webparams::integer(context.params, "oct_id", oct)) return webparams::invalid("oct_id");
    if (!school.mayFileUnder(context.caller, octId)) return WebReply::failure(kWebForbidden, "not your lesson");
    if (school.database.insert("INSERT INTO notes(oct_id, user_id, note_content, add_time) VALUES(?, ?, ?, ?)",
                               {oct, context.caller.userId, context.params.get("note_content"), context.now}) < 0) {
        return WebReply::failure(kWebServerError, "the note could not be stored");
    }
    return WebReply::success();
}

// Returns the lesson's heading data with the caller's own notes; notes other people wrote under
// the same lesson are left out by the user_id condition.
WebReply noteDetail(const SchoolData& school, const WebCallContext& context) {
    const std::string octId = context.params.get("oct_id");
    int64_t oct = 0;
    if (octId.empty() || !webparams::integer(context.params, "oct_id", oct)) return webparams::invalid("oct_id");
    if (!school.mayFileUnder(context.caller, octId)) return WebReply::failure(kWebForbidden, "not your lesson");
    const Json::Value found = school.database.row(
        "SELECT l.course_name, l.start_time AS start_time_id, l.end_time AS end_time_id, t.name AS teacher_name "
        "FROM lessons l JOIN users t ON t.user_id = l.teacher_id WHERE l.oct_id = ?",
        {oct});
    // No lesson row is not an error here: the reply keeps the same four keys with empty or zero
    // values, so a client reads one shape in both cases.
    Json::Value data = found.isObject() ? found : Json::Value(Json::objectValue);
    if (!found.isObject()) {
        data["course_name"] = "";
        data["start_time_id"] = 0;
        data["end_time_id"] = 0;
        data["teacher_name"] = "";
    }
    data["notes"] = school.database.rows(
        "SELECT note_content, add_time FROM notes WHERE oct_id = ? AND user_id = ? ORDER BY note_id",
        {oct, context.caller.userId});
    // Iterates by reference so the rewritten text lands in the reply. The stored note is not
    // touched; addresses are worked out anew at each read.
    for (Json::Value& note : data["notes"]) {
        if (note["note_content"].isString())
            note["note_content"] = DemoNotes::withPublicAddresses(note["note_content"].asString(), school.uploads);
    }
    return WebReply::success(data);
}

// Lists files shared by anyone under the lesson, not just the caller's. The id is compared as text
// with no parsing, so "007" would not find rows stored under 7.
WebReply fileLists(const SchoolData& school, const WebCallContext& context) {
    const std::string octId = context.params.get("oct_id");
    if (octId.empty()) return webparams::invalid("oct_id");
    if (!school.mayFileUnder(context.caller, octId)) return WebReply::failure(kWebForbidden, "not your lesson");
    return WebReply::success(school.withUrls(school.database.rows(
        "SELECT file_name, file_url, file_ext, add_time FROM shared_files WHERE CAST(oct_id AS TEXT) = ? "
        "ORDER BY file_id",
        {octId})));
}

// Records only an address and its labels; the file's bytes are not part of this call. file_url
// must be non-empty, while file_name and file_ext are stored as given, empty included.
WebReply fileShare(const SchoolData& school, const WebCallContext& context) {
    const FormFields& params = context.params;
    int64_t oct = 0;
    if (params.get("oct_id").empty() || !webparams::integer(params, "oct_id", oct)) return webparams::invalid("oct_id");
    if (params.get("file_url").empty()) return webparams::invalid("file_url");
    if (!school.mayFileUnder(context.caller, params.get("oct_id"))) {
        return WebReply::failure(kWebForbidden, "not your lesson");
    }
    if (school.database.insert("INSERT INTO shared_files(oct_id, user_id, file_name, file_url, file_ext, add_time) "
                               "VALUES(?, ?, ?, ?, ?, ?)",
                               {oct, context.caller.userId, params.get("file_name"), params.get("file_url"),
                                params.get("file_ext"), context.now}) < 0) {
        return WebReply::failure(kWebServerError, "the file could not be shared");
    }
    return WebReply::success();
}

// Calls that only file what they are sent, keyed by the report kind and the parameters kept.
WebReply keep(const SchoolData& school, const WebCallContext& context, const std::string& kind,
              const std::vector<std::string>& required) {
    for (const std::string& key : required) {
        if (context.params.get(key).empty()) return webparams::invalid(key);
    }
    Json::Value body = context.params.toJson(true);
    for (const char* signing : {"act", "method", "ver", "timestamp", "user_session", "user_type"}) {
        // These belong to the request, not to the report. ver stays in for client_log only; for
        // the other kinds it goes with the rest.
        if (kind != "client_log" || std::string(signing) != "ver") body.removeMember(signing);
    }
    // Set after the sent fields, so an account field in the request is replaced by the account of
    // the caller.
    body["account"] = context.caller.account;
    if (!school.storeReport(kind, context.caller.userId, body, context.now)) {
        return WebReply::failure(kWebServerError, "the report could not be stored");
    }
    return WebReply::success();
}

// Stores a rating that belongs to no lesson: the row has kind 'trial' and no oct_id is written. It
// shares the comments table with lessonComment, which writes kind 'lesson'.
WebReply trialComment(const SchoolData& school, const WebCallContext& context) {
    int64_t stars = 0;
    // A missing rating is refused rather than taken as 0; a sent 0 is accepted and stored as "0".
    if (!context.params.has("comment_star") || !webparams::integer(context.params, "comment_star", stars) ||
        stars < 0) {
        return webparams::invalid("comment_star");
    }
    if (school.database.insert("INSERT INTO comments(kind, user_id, score, content, tags, add_time) "
                               "VALUES('trial', ?, ?, ?, ?, ?)",
                               {context.caller.userId, std::to_string(stars), context.params.get("comment_desc"),
                                context.params.get("comment_label"), context.now}) < 0) {
        return WebReply::failure(kWebServerError, "the rating could not be stored");
    }
    return WebReply::success();
}

// Unlike trialComment, the score is comment_type as sent, kept as text, and only oct_id is
// checked; content and tag may be empty.
WebReply lessonComment(const SchoolData& school, const WebCallContext& context) {
    const std::string octId = context.params.get("oct_id");
    if (octId.empty()) return webparams::invalid("oct_id");
    if (!school.mayFileUnder(context.caller, octId)) return WebReply::failure(kWebForbidden, "not your lesson");
    if (school.database.insert(
            "INSERT INTO comments(kind, user_id, oct_id, score, content, tags, add_time) "
            "VALUES('lesson', ?, ?, ?, ?, ?, ?)",
            {context.caller.userId, octId, context.params.get("comment_type"), context.params.get("comment_content"),
             context.params.get("comment_tag"), context.now}) < 0) {
        return WebReply::failure(kWebServerError, "the evaluation could not be stored");
    }
    return WebReply::success();
}

}  // namespace

void addLessonCalls(WebCallTable& table, const SchoolData& school) {
    // Adapts the two-argument functions above to the one-argument calls of the table. school is
    // captured by value, so each entry keeps its own copy of the SchoolData object after this
    // function has returned.
    auto bind = [school](WebReply (*call)(const SchoolData&, const WebCallContext&)) {
        return [school, call](const WebCallContext& context) { return call(school, context); };
    };
    table.add("client", "order_list", WebAccess::Session, bind(orderList));
    table.add("client", "history", WebAccess::Session, bind(history));
    table.add("client", "note_add", WebAccess::Session, bind(noteAdd), {"oct_id", "note_content"});
    table.add("client", "note_detail", WebAccess::Session, bind(noteDetail), {"oct_id"});
    // The lesson check comes before reserveUpload, so nothing is reserved for a lesson the caller
    // may not file under.
    table.add("client", "note_upload", WebAccess::Session,
              [school](const WebCallContext& context) {
                  if (!school.mayFileUnder(context.caller, context.params.get("oct_id"))) {
                      return WebReply::failure(kWebForbidden, "not your lesson");
                  }
                  return school.reserveUpload(context, context.params.get("file_type"), true);
              },
              {"file_length", "file_type", "oct_id"});
    table.add("room", "screenshot", WebAccess::Session,
              [school](const WebCallContext& context) {
                  if (!school.mayFileUnder(context.caller, context.params.get("oct_id"))) {
                      return WebReply::failure(kWebForbidden, "not your lesson");
                  }
                  // The type is fixed to jpg, so unlike note_upload the request carries no
                  // file_type.
                  return school.reserveUpload(context, "jpg", false);
              },
              {"file_length", "oct_id"});
    table.add("client", "file_lists", WebAccess::Session, bind(fileLists), {"oct_id"});
    table.add("client", "file_share", WebAccess::Session, bind(fileShare),
              {"oct_id", "file_name", "file_url", "file_ext"});
    table.add("zuva_client", "client_log", WebAccess::Session,
              [school](const WebCallContext& context) {
                  int64_t op = 0;
                  // op has to be a number as well as present; keep by itself would accept any
                  // non-empty text.
                  if (!context.params.has("op") || !webparams::integer(context.params, "op", op))
                      return webparams::invalid("op");
                  return keep(school, context, "client_log", {"op"});
              },
              {"op"});
    table.add("client", "device_add", WebAccess::Session,
              [school](const WebCallContext& context) { return keep(school, context, "device", {}); });
    table.add("device_environmental_test", "web_add", WebAccess::Session,
              [school](const WebCallContext& context) { return keep(school, context, "feedback", {"apply_remark"}); },
              {"apply_remark"});
    // Two calls share the method name comment_add: under "client" it is the trial rating, under
    // "comment" the lesson evaluation, which is registered for students.
    table.add("client", "comment_add", WebAccess::Session, bind(trialComment),
              {"comment_star", "comment_label", "comment_desc"});
    // Score, content and tag are left out when empty.
    table.add("comment", "comment_add", WebAccess::Student, bind(lessonComment), {"oct_id"});
}

}  // namespace localserver
}  // namespace orvane
