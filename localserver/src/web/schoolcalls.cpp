/*
 * Registers the web calls of the school and holds the helpers their handlers share. addSchoolCalls
 * wraps the database and upload store in one SchoolData and hands it to four registration
 * functions, whose handlers then use it for lesson lookups, reports, changes to own rows, upload
 * addresses and the rewriting of stored file addresses. SchoolData owns nothing, so both stores
 * must outlive the registered calls.
 */
#include "schoolcalls.h"

#include "Sdk/utils/jsonutil.h"

namespace orvane {
namespace localserver {

namespace {

const char* const kUrlMembers[] = {"teacher_pic", "student_pic",  "admin_pic",  "courseware_url",
                                   "video_url",   "playback_url", "banner_url", "file_url",
                                   "client_url",  "url",          "change_url"};

// Works on its own copy of the row; a value that is not an object, such as null for no row, comes
// back as it is.
Json::Value withUrl(const UploadStore& uploads, Json::Value row) {
    if (!row.isObject()) return row;
    for (const char* member : kUrlMembers) {
        if (row[member].isString()) row[member] = uploads.publicUrl(row[member].asString());
    }
    if (row["urls"].isArray()) {
        for (Json::Value& url : row["urls"]) {
            if (url.isString()) url = uploads.publicUrl(url.asString());
        }
    }
    return row;
}

}  // namespace

void addSchoolCalls(WebCallTable& table, Database& database, UploadStore& uploads) {
    // This object ends with the function, so handlers must copy it rather than refer to it.
    const SchoolData school{database, uploads};
    addLessonCalls(table, school);
    addRoomCalls(table, school);
    addLibraryCalls(table, school);
    addSchoolInfoCalls(table, school);
}

Json::Value SchoolData::withUrls(Json::Value rows) const {
    if (!rows.isArray()) return withUrl(uploads, rows);
    for (Json::Value& row : rows) row = withUrl(uploads, row);
    return rows;
}

bool SchoolData::storeReport(const std::string& kind, int64_t userId, const Json::Value& body, int64_t now) const {
    return database.insert("INSERT INTO reports(kind, user_id, body, add_time) VALUES(?, ?, ?, ?)",
                           {kind, userId, zuva::json::write(body), now}) >= 0;
}

Json::Value SchoolData::lesson(const std::string& octId) const {
    // The column is cast to text, so the id must match digit for digit: "57" finds lesson 57,
    // "057" finds nothing.
    return database.row("SELECT * FROM lessons WHERE CAST(oct_id AS TEXT) = ?", {octId});
}

bool SchoolData::mayFileUnder(const WebCaller& caller, const std::string& octId) const {
    const Json::Value found = lesson(octId);
    if (!found.isObject()) return true;
    return caller.userType == 3 || found["teacher_id"].asInt64() == caller.userId ||
           (found["student_id"].isIntegral() && found["student_id"].asInt64() == caller.userId);
}

WebReply SchoolData::changeOwn(const std::string& sql, const SqlValues& values) const {
    bool changed = false;
    database.transaction([&] {
        // changes() reports on the latest statement, so it must directly follow the update. It
        // counts matched rows, so writing the value a row already has is still a success.
        changed = database.run(sql, values) && database.number("SELECT changes()") > 0;
        return true;
    });
    return changed ? WebReply::success() : WebReply::failure(kWebNotFound, "no such item of yours");
}

WebReply SchoolData::reserveUpload(const WebCallContext& context, const std::string& type, bool withFileUrl) const {
    int64_t length = 0;
    // A missing length is refused in the same way as an unreadable one.
    if (!context.params.has("file_length") || !webparams::integer(context.params, "file_length", length)) {
        return webparams::invalid("file_length");
    }
    UploadStore::Addresses addresses;
    std::string error;
    if (!uploads.reserve(context.caller.userId, length, type, addresses, error)) {
        return WebReply::failure(kWebBadRequest, error);
    }
    Json::Value data(Json::objectValue);
    if (withFileUrl) data["file_url"] = addresses.fileUrl;
    data["upload_url"] = addresses.uploadUrl;
    return WebReply::success(data);
}

}  // namespace localserver
}  // namespace orvane
