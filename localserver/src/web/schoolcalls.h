#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "store/database.h"
#include "uploadstore.h"
#include "webcalltable.h"

namespace orvane {
namespace localserver {

// Registers every act/method of the web API.
void addSchoolCalls(WebCallTable& table, Database& database, UploadStore& uploads);

// The parts of the school the calls reach, and the helpers they share.
struct SchoolData {
    Database& database;
    UploadStore& uploads;

    // Stored "files/<name>" addresses in the members that hold addresses become full addresses.
    Json::Value withUrls(Json::Value rows) const;
    // A report of `kind` (device, feedback, client_log, event, ...) kept for the admin API.
    bool storeReport(const std::string& kind, int64_t userId, const Json::Value& body, int64_t now) const;
    // The lesson with this class id, or null.
    Json::Value lesson(const std::string& octId) const;
    // True when the class id names no lesson (support rooms use "1") or a lesson of the caller.
    bool mayFileUnder(const WebCaller& caller, const std::string& octId) const;
    // Runs a change of the caller's own rows; "not found" when it touched none.
    WebReply changeOwn(const std::string& sql, const SqlValues& values) const;
    // The upload address reply for a file of "file_length" bytes of `type`.
    WebReply reserveUpload(const WebCallContext& context, const std::string& type, bool withFileUrl) const;
};

void addLessonCalls(WebCallTable& table, const SchoolData& school);
void addRoomCalls(WebCallTable& table, const SchoolData& school);
void addLibraryCalls(WebCallTable& table, const SchoolData& school);
void addSchoolInfoCalls(WebCallTable& table, const SchoolData& school);

}  // namespace localserver
}  // namespace orvane
