// What the school tells every client: banners, comment tags, homework, client versions.
#include <sstream>

#include "schoolcalls.h"

namespace orvane {
namespace localserver {

namespace {

// The homework a caller may see and change: a student's own tasks, or those of a teacher's students
// (students with a lesson of theirs). One "?" takes the caller's user id.
std::string homeworkOwner(const WebCaller& caller) {
    // Both forms hold exactly one "?", so a query can bind the same values for either. The user id
    // must be bound where this text is inserted: before the limit in the list query, last in the
    // edit. The text is one of two constants and carries no request input.
    return isTeacherType(caller.userType) ? "student_id IN (SELECT student_id FROM lessons WHERE teacher_id = ?)"
                                          : "student_id = ?";
}

// The client kind whose versions the latest-version check asks about.
constexpr int kDesktopClientType = 14;

// The numbers of a version text after its last "_" ("orvane_client_5.0.3" -> 5, 0, 3).
std::vector<int64_t> versionNumbers(const std::string& text) {
    // Without an underscore the whole text is read, so a bare "5.0.3" works too.
    const size_t underscore = text.rfind('_');
    std::istringstream parts(underscore == std::string::npos ? text : text.substr(underscore + 1));
    std::vector<int64_t> numbers;
    std::string part;
    while (std::getline(parts, part, '.')) {
        // Reading stops at the first part that is not a plain number, keeping what came before:
        // "5.0.3b" gives 5, 0. Nine digits at most keep stoll from running out of range and
        // throwing.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) break;
        numbers.push_back(std::stoll(part));
    }
    return numbers;
}

// Latest means the row with the highest version_id; the version numbers themselves are not
// compared. The result is not an object when the client type has no versions.
Json::Value latestVersion(const SchoolData& school, int64_t clientType) {
    return school.database.row(
        "SELECT ver_no, description, package_name, size, sha256, force_upgrade FROM client_versions "
        "WHERE client_type = ? ORDER BY version_id DESC LIMIT 1",
        {clientType});
}

// Describes the newest version of a client type without looking at what the caller runs; upgrade
// is the call that compares.
WebReply latestVer(const SchoolData& school, const WebCallContext& context) {
    int64_t clientType = 0;
    if (!webparams::integer(context.params, "client_type", clientType, kDesktopClientType)) {
        return webparams::invalid("client_type");
    }
    const Json::Value latest = latestVersion(school, clientType);
    if (!latest.isObject()) return WebReply::failure(kWebNotFound, "no version of this client");
    Json::Value data(Json::objectValue);
    data["client_ver"] = latest["ver_no"];
    data["client_desc"] = latest["description"];
    // package_name is stored without its directory, so "files/" is put in front before the store
    // makes the full address.
    data["client_url"] = school.uploads.publicUrl("files/" + latest["package_name"].asString());
    data["size"] = latest["size"];
    data["sha256"] = latest["sha256"];
    return WebReply::success(data);
}

// Compares the caller's version with the newest desktop version and answers in one of two shapes:
// the caller's own ver_no alone when there is nothing newer, or the full description of the
// package.
WebReply upgrade(const SchoolData& school, const WebCallContext& context) {
    const std::string verNo = context.params.get("ver_no");
    if (verNo.empty()) return webparams::invalid("ver_no");
    const Json::Value latest = latestVersion(school, kDesktopClientType);
    Json::Value data(Json::objectValue);
    // Vectors compare number by number, so 5.0.10 is newer than 5.0.9, which a text comparison
    // would get wrong. When one list is the start of the other, the shorter is older: 5.0 comes
    // before 5.0.0. A ver_no with no readable number gives an empty list, older than any version
    // with numbers, so that caller is offered the package.
    if (!latest.isObject() || versionNumbers(latest["ver_no"].asString()) <= versionNumbers(verNo)) {
        // Up to date: only the version number, so the client writes nothing and downloads nothing.
        data["ver_no"] = verNo;
        return WebReply::success(data);
    }
    data["ver_no"] = latest["ver_no"];
    data["desc"] = latest["description"];
    // The stored number becomes a JSON boolean: 0 is false, anything else true.
    data["upgrade"] = latest["force_upgrade"].asInt() != 0;
    data["size"] = latest["size"];
    data["url"] = school.uploads.publicUrl("files/" + latest["package_name"].asString());
    data["sha256"] = latest["sha256"];
    data["add"] = Json::Value(Json::objectValue);
    data["del"] = Json::Value(Json::objectValue);
    return WebReply::success(data);
}

}  // namespace

// As with the other groups of calls, each handler that needs school keeps a copy, since the
// handlers run after this function has returned.
void addSchoolInfoCalls(WebCallTable& table, const SchoolData& school) {
    table.add("banner", "banner_list", WebAccess::Anyone,
              [school](const WebCallContext& context) {
                  int64_t kind = 0;
                  if (!context.params.has("banner_recommend") ||
                      !webparams::integer(context.params, "banner_recommend", kind)) {
                      return webparams::invalid("banner_recommend");
                  }
                  // Banners come in the order of sort, with banner_id settling ties.
                  return WebReply::success(school.withUrls(school.database.rows(
                      "SELECT banner_url FROM banners WHERE banner_recommend = ? ORDER BY sort, banner_id", {kind})));
              },
              {"banner_recommend"});
    table.add("comment_tag", "lists", WebAccess::Anyone, [school](const WebCallContext&) {
        Json::Value data(Json::objectValue);
        // The tag ids go out as JSON text, which is what the cast is for.
        data["data"] = school.database.rows(
            "SELECT CAST(com_tag_id AS TEXT) AS com_tag_id, com_tag_name FROM comment_tags ORDER BY com_tag_id");
        return WebReply::success(data);
    });
    table.add(
        "vudad_paper_task", "lists", WebAccess::Session,
        [school](const WebCallContext& context) {
            int64_t limit = 0;
            // SQLite takes a negative LIMIT as no limit, so negative input is refused here and 0
            // is turned into -1 below: a limit of 20 binds 20, a limit of 0 binds -1. Bound as it
            // is, 0 would return no rows.
            if (!webparams::integer(context.params, "limit", limit) || limit < 0) return webparams::invalid("limit");
            // A limit of 0 asks for every task.
            return WebReply::success(school.database.rows(
                "SELECT CAST(task_id AS TEXT) AS task_id, task_title, add_time, tag_name, task_status, is_timeount, "
                "level_id FROM homework WHERE " +
                    homeworkOwner(context.caller) + " ORDER BY add_time DESC, task_id DESC LIMIT ?",
                {context.caller.userId, limit == 0 ? int64_t(-1) : limit}));
        },
        {"limit"});
    table.add(
        "vudad_paper_task", "edit", WebAccess::Session,
        [school](const WebCallContext& context) {
            int64_t taskId = 0, status = 0;
            if (!context.params.has("task_id") || !webparams::integer(context.params, "task_id", taskId)) {
                return webparams::invalid("task_id");
            }
            if (!context.params.has("task_status") || !webparams::integer(context.params, "task_status", status)) {
                return webparams::invalid("task_status");
            }
            // Ownership is part of the UPDATE itself, so no separate check can go stale before the
            // change. A task of someone else matches no row and gets the same "not found" as a
            // task that does not exist. The values follow the order of the "?" marks: status,
            // task, user.
            return school.changeOwn(
                "UPDATE homework SET task_status = ? WHERE task_id = ? AND " + homeworkOwner(context.caller),
                {status, taskId, context.caller.userId});
        },
        {"task_id", "task_status"});
    table.add("client", "latest_ver", WebAccess::Session,
              [school](const WebCallContext& context) { return latestVer(school, context); }, {"client_type"});
    table.add("ver", "upgrade", WebAccess::Session,
              [school](const WebCallContext& context) { return upgrade(school, context); }, {"ver_no"});
}

}  // namespace localserver
}  // namespace orvane
