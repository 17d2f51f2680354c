// Lesson rooms and the support rooms: join, support role, support staff, study planner, trial
// rooms in and out.
#include "schoolcalls.h"

namespace orvane {
namespace localserver {

namespace {

constexpr const char* kRoomPrefix = "room_";
constexpr const char* kStaffColumns = "admin_name, admin_pic, area_name, admin_desc, admin_status, room_no";
// "admin_status" of staff that can take a visitor.
constexpr int kStaffAvailable = 1;

// Checks run from general to personal: the lesson must exist in the named order, the caller must
// belong to it, and it must not be over. The room name is derived from the class id, so oct_id
// "57" gives room_id "room_57" for everyone who joins.
WebReply join(const SchoolData& school, const WebCallContext& context) {
    const std::string octId = context.params.get("oct_id");
    const std::string orderId = context.params.get("order_id");
    if (octId.empty()) return webparams::invalid("oct_id");
    if (orderId.empty()) return webparams::invalid("order_id");
    const Json::Value lesson = school.lesson(octId);
    // The order id is compared as text, so "7" matches order 7 but "07" does not.
    if (!lesson.isObject() || std::to_string(lesson["order_id"].asInt64()) != orderId) {
        return WebReply::failure(kWebNotFound, "no lesson " + octId + " in order " + orderId);
    }
    const WebCaller& caller = context.caller;
    // User type 3 may enter any lesson. A null student_id would read as 0 through asInt64, so it
    // has to be an integer before it is compared with the caller.
    const bool member = caller.userType == 3 || lesson["teacher_id"].asInt64() == caller.userId ||
                        (lesson["student_id"].isIntegral() && lesson["student_id"].asInt64() == caller.userId);
    if (!member) return WebReply::failure(kWebForbidden, "this lesson is not yours");
    // A lesson whose end_time equals now can still be joined.
    if (lesson["end_time"].asInt64() < context.now) return WebReply::failure(kWebNotFound, "this lesson has ended");

    Json::Value record(Json::objectValue);
    record["room_id"] = kRoomPrefix + octId;
    record["oct_id"] = octId;
    // Of several comments by this caller on the lesson, the one with the highest comment_id
    // counts.
    record["comment_id"] = Json::Int64(school.database.number(
        "SELECT comment_id FROM comments WHERE kind = 'lesson' AND oct_id = ? AND user_id = ? ORDER BY comment_id "
        "DESC LIMIT 1",
        {octId, caller.userId}));
    record["teach_report_id"] = lesson["teach_report_id"];
    record["course_name"] = lesson["course_name"];
    Json::Value data(Json::objectValue);
    data["data"] = record;
    return WebReply::success(data);
}

// Picks a support room in one of three ways: the room named by the caller, else the caller's own
// study planner for type "2", else the first available support staff. Any other type, or none,
// means ordinary support. The reply holds just room_no.
WebReply testJoin(const SchoolData& school, const WebCallContext& context) {
    const bool planner = context.params.get("type") == "2";
    const std::string roomNo = context.params.get("room_no");
    Json::Value staff;
    if (!roomNo.empty()) {
        // The room must be of the requested kind: a planner's room asked for without type "2" is
        // not found. admin_status plays no part here, unlike in the automatic choice below.
        staff = school.database.row("SELECT room_no FROM support_staff WHERE room_no = ? AND is_planner = ?",
                                    {roomNo, planner ? 1 : 0});
    } else if (planner) {
        staff = school.database.row(
            "SELECT s.room_no FROM support_staff s JOIN users u ON u.planner_id = s.support_id WHERE u.user_id = ?",
            {context.caller.userId});
    } else {
        // Nothing is reserved by this choice; callers get the same lowest support_id until that
        // row's admin_status changes.
        staff = school.database.row(
            "SELECT room_no FROM support_staff WHERE is_planner = 0 AND admin_status = ? ORDER BY support_id LIMIT 1",
            {kStaffAvailable});
    }
    if (!staff.isObject()) {
        return WebReply::failure(kWebNotFound,
                                 roomNo.empty() ? "no support room is free" : "no support room " + roomNo);
    }
    return WebReply::success(staff);
}

}  // namespace

// The handlers outlive this call, so they capture school by value. The copy still refers to the
// same Database and UploadStore, which must live as long as the table.
void addRoomCalls(WebCallTable& table, const SchoolData& school) {
    table.add("room", "join", WebAccess::Session,
              [school](const WebCallContext& context) { return join(school, context); }, {"oct_id", "order_id"});
    // Other accounts get a "forbidden" failure, not a success with is_admin 0.
    table.add("room", "is_admin", WebAccess::Session, [](const WebCallContext& context) {
        if (!context.caller.isSupport) return WebReply::failure(kWebForbidden, "not a support account");
        Json::Value data(Json::objectValue);
        data["is_admin"] = 1;
        return WebReply::success(data);
    });
    table.add("room", "support", WebAccess::Session, [school](const WebCallContext&) {
        // admin_pic is one of the members withUrls turns into full addresses.
        return WebReply::success(school.withUrls(school.database.rows(
            std::string("SELECT ") + kStaffColumns + " FROM support_staff WHERE is_planner = 0 ORDER BY support_id")));
    });
    table.add("admin_client", "client_support", WebAccess::Student, [school](const WebCallContext& context) {
        const Json::Value planner = school.database.row(
            "SELECT s.admin_name, s.admin_pic, s.area_name, s.admin_desc, s.admin_status, s.room_no "
            "FROM support_staff s JOIN users u ON u.planner_id = s.support_id WHERE u.user_id = ?",
            {context.caller.userId});
        if (!planner.isObject()) return WebReply::failure(kWebNotFound, "no study planner");
        return WebReply::success(school.withUrls(planner));
    });
    // "room_no" and "type" may be left out: the server then picks the room.
    table.add("room", "test_join", WebAccess::Session,
              [school](const WebCallContext& context) { return testJoin(school, context); });
    // Leaving a room alters no support_staff row; it is kept as a "support_exit" report with the
    // room and account.
    table.add("room", "test_exit", WebAccess::Session, [school](const WebCallContext& context) {
        Json::Value body(Json::objectValue);
        body["room_no"] = context.params.get("room_no");
        body["account"] = context.caller.account;
        school.storeReport("support_exit", context.caller.userId, body, context.now);
        return WebReply::success();
    });
}

}  // namespace localserver
}  // namespace orvane
