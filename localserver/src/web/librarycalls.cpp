// The teaching-material library: documents, cloud videos, their uploads and changes, and the
// playback videos of finished lessons.
#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/conversionstatus.h"
#include "schoolcalls.h"

namespace orvane {
namespace localserver {

namespace {

// Entries a list call answers when it names no count, and the most it ever answers.
constexpr int64_t kDefaultListCount = 30;
constexpr int64_t kMaxListCount = 200;
constexpr int64_t kPlaybackCount = 30;
// The conversion status of a new document: not converted.
// An added document waits for the document services, which move it on to 5, then 6 or 7.
constexpr int kAwaitingConversion = 4;
// A courseware name given by an edit: one line, at most this many bytes.
constexpr size_t kMaxWareNameBytes = 200;

// A LIKE pattern that matches `text` anywhere, with the pattern characters in it taken literally.
std::string containing(const std::string& text) {
    // Each pattern character gets a backslash in front, the backslash itself included: "5%_a"
    // becomes "%5\%\_a%". This works only in a query that says ESCAPE '\', as the two list queries
    // do.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern + "%";
}

// Below zero is refused because SQLite reads a negative LIMIT as no limit at all. Above the cap is
// not an error but is cut, so 500 becomes 200, and 0 is accepted and gives an empty list.
bool listCount(const FormFields& params, int64_t& count) {
    if (!webparams::integer(params, "count", count, kDefaultListCount) || count < 0) return false;
    if (count > kMaxListCount) count = kMaxListCount;
    return true;
}

// "1" ascending, "2" descending; anything else is refused.
bool sortOrder(const FormFields& params, const std::string& key, const std::string& column, std::string& order) {
    if (!params.has(key)) return true;
    const std::string value = params.get(key);
    if (value != "1" && value != "2") return false;
    // column comes from the calling code, and the sent value only picks the direction, so no
    // request text enters the SQL. The trailing comma lets the caller append its default ordering:
    // "2" for file_size gives "file_size DESC, ".
    order = column + (value == "1" ? " ASC" : " DESC") + ", ";
    return true;
}

// Comma-separated ids as numbers; false when any is not one.
bool idList(const std::string& text, std::vector<int64_t>& ids) {
    // Eighteen digits fit an int64_t: 999999999999999999 is below its maximum of about 9.22e18, so
    // stoll below cannot overflow and throw.
    constexpr size_t kMaxIdDigits = 18;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        // Digits only, so signs and spaces are refused too. An empty item is refused as well,
        // which covers empty text, "3,,4" and a trailing comma as in "3,".
        if (item.empty() || item.size() > kMaxIdDigits || item.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        ids.push_back(std::stoll(item));
        start = comma + 1;
    }
    return !ids.empty();
}

// Builds the WHERE text and the bound values side by side. Each added condition pushes its value
// at once, and count goes last for LIMIT; a value pushed in another place would bind to the wrong
// placeholder.
WebReply documentList(const SchoolData& school, const WebCallContext& context) {
    const FormFields& params = context.params;
    int64_t count = 0;
    if (!listCount(params, count)) return webparams::invalid("count");
    std::string where = "user_id = ?";
    SqlValues values{context.caller.userId};
    // Each name serves as both request key and column name. An absent filter adds no condition,
    // while one sent as 0 asks for rows holding 0.
    for (const char* filter : {"change_status", "tag_id", "cat_id"}) {
        if (!params.has(filter)) continue;
        int64_t value = 0;
        if (!webparams::integer(params, filter, value)) return webparams::invalid(filter);
        where += std::string(" AND ") + filter + " = ?";
        values.push_back(value);
    }
    if (params.has("courseware_name")) {
        where += " AND courseware_name LIKE ? ESCAPE '\\'";
        values.push_back(containing(params.get("courseware_name")));
    }
    // Stays empty without sort keys, and the query then falls back to newest first, with
    // courseware_id settling equal times.
    std::string order;
    if (!sortOrder(params, "file_size_sort", "file_size", order)) return webparams::invalid("file_size_sort");
    if (!sortOrder(params, "courseware_addtime_sort", "courseware_addtime", order)) {
        return webparams::invalid("courseware_addtime_sort");
    }
    values.push_back(count);
    Json::Value rows = school.database.rows(
        "SELECT courseware_id, courseware_name, courseware_url, file_size, courseware_addtime, cat_id, tag_id, "
        "change_status, change_url, thumb_status, urls FROM courseware WHERE " +
            where + " ORDER BY " + order + "courseware_addtime DESC, courseware_id DESC LIMIT ?",
        values);
    // The urls column holds JSON text, as documentChange writes it. Text that does not parse, or
    // is not an array, becomes an empty array, so clients find a list in each row.
    for (Json::Value& row : rows) {
        Json::Value urls;
        row["urls"] =
            zuva::json::parse(row["urls"].asString(), urls) && urls.isArray() ? urls : Json::Value(Json::arrayValue);
    }
    return WebReply::success(school.withUrls(rows));
}

// Works like documentList with the name as its single filter. v_id is sent as text here and by
// videoAdd, whereas documentAdd returns its id as a number.
WebReply videoList(const SchoolData& school, const WebCallContext& context) {
    const FormFields& params = context.params;
    int64_t count = 0;
    if (!listCount(params, count)) return webparams::invalid("count");
    std::string where = "user_id = ?";
    SqlValues values{context.caller.userId};
    if (params.has("video_name")) {
        where += " AND video_name LIKE ? ESCAPE '\\'";
        values.push_back(containing(params.get("video_name")));
    }
    std::string order;
    if (!sortOrder(params, "size_sort", "video_size", order)) return webparams::invalid("size_sort");
    if (!sortOrder(params, "addtime_sort", "addtime", order)) return webparams::invalid("addtime_sort");
    values.push_back(count);
    return WebReply::success(school.withUrls(school.database.rows(
        "SELECT CAST(v_id AS TEXT) AS v_id, video_name, video_url, video_size, addtime FROM videos WHERE " + where +
            " ORDER BY " + order + "addtime DESC, v_id DESC LIMIT ?",
        values)));
}

// Adds the row for a document at a given address. It starts at kAwaitingConversion, and the insert
// leaves change_url, thumb_status and urls to the table's defaults; documentChange fills them
// later.
WebReply documentAdd(const SchoolData& school, const WebCallContext& context) {
    const FormFields& params = context.params;
    if (params.get("courseware_url").empty()) return webparams::invalid("courseware_url");
    int64_t catId = 0, tagId = 0, size = 0;
    if (!webparams::integer(params, "cat_id", catId)) return webparams::invalid("cat_id");
    if (!webparams::integer(params, "tag_id", tagId)) return webparams::invalid("tag_id");
    if (!webparams::integer(params, "file_size", size) || size < 0) return webparams::invalid("file_size");
    const int64_t id = school.database.insert(
        "INSERT INTO courseware(user_id, oct_id, courseware_name, courseware_url, file_size, courseware_addtime, "
        "cat_id, tag_id, change_status) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {context.caller.userId, params.get("oct_id"), params.get("courseware_name"), params.get("courseware_url"), size,
         context.now, catId, tagId, kAwaitingConversion});
    if (id < 0) return WebReply::failure(kWebServerError, "the courseware could not be stored");
    Json::Value data(Json::objectValue);
    data["courseware_id"] = Json::Int64(id);
    return WebReply::success(data);
}

WebReply videoAdd(const SchoolData& school, const WebCallContext& context) {
    const FormFields& params = context.params;
    if (params.get("video_url").empty()) return webparams::invalid("video_url");
    int64_t size = 0;
    if (!webparams::integer(params, "video_size", size) || size < 0) return webparams::invalid("video_size");
    const int64_t id = school.database.insert(
        "INSERT INTO videos(user_id, video_name, video_url, video_size, addtime) VALUES(?, ?, ?, ?, ?)",
        {context.caller.userId, params.get("video_name"), params.get("video_url"), size, context.now});
    if (id < 0) return WebReply::failure(kWebServerError, "the video could not be stored");
    Json::Value data(Json::objectValue);
    data["v_id"] = std::to_string(id);
    return WebReply::success(data);
}

// Changes cat_id, tag_id and, on request, the name. Without courseware_name the first statement
// runs and the old name stays; a name that is sent but empty is refused, not taken as "no change".
WebReply documentEdit(const SchoolData& school, const WebCallContext& context) {
    int64_t id = 0, catId = 0, tagId = 0;
    if (!context.params.has("courseware_id") || !webparams::integer(context.params, "courseware_id", id)) {
        return webparams::invalid("courseware_id");
    }
    if (!webparams::integer(context.params, "cat_id", catId)) return webparams::invalid("cat_id");
    if (!webparams::integer(context.params, "tag_id", tagId)) return webparams::invalid("tag_id");
    if (!context.params.has("courseware_name")) {
        // The user_id condition limits the change to the caller's own row, so another user's
        // courseware_id matches no row.
        return school.changeOwn("UPDATE courseware SET cat_id = ?, tag_id = ? WHERE courseware_id = ? AND user_id = ?",
                                {catId, tagId, id, context.caller.userId});
    }
    // A new name, when given, is a plain line of text.
    const std::string name = context.params.get("courseware_name");
    // The limit counts bytes, not characters: 200 bytes hold 66 characters of three bytes each in
    // UTF-8.
    if (name.empty() || name.size() > kMaxWareNameBytes || name.find_first_of("\r\n") != std::string::npos) {
        return webparams::invalid("courseware_name");
    }
    return school.changeOwn(
        "UPDATE courseware SET cat_id = ?, tag_id = ?, courseware_name = ? WHERE courseware_id = ? AND user_id = ?",
        {catId, tagId, name, id, context.caller.userId});
}

// Records the outcome of a conversion that took place elsewhere: no converting is done here. The
// page address, the image list and both states go into one UPDATE, so they change together.
WebReply documentChange(const SchoolData& school, const WebCallContext& context) {
    int64_t id = 0;
    if (!context.params.has("courseware_id") || !webparams::integer(context.params, "courseware_id", id)) {
        return webparams::invalid("courseware_id");
    }
    // "url": the document's web address, then its page images, joined with "|".
    Json::Value urls(Json::arrayValue);
    std::string page;
    const std::string joined = context.params.get("url");
    for (size_t start = 0; !joined.empty() && start <= joined.size();) {
        size_t bar = joined.find('|', start);
        if (bar == std::string::npos) bar = joined.size();
        // Only the first part can begin at 0. "u|p1|p2" gives page "u" and urls ["p1", "p2"];
        // start moves 0, 2, 5 and then 8, past the size of 7, which ends the loop.
        if (start == 0) {
            page = joined.substr(start, bar - start);
        } else {
            urls.append(joined.substr(start, bar - start));
        }
        start = bar + 1;
    }
    const int thumbStatus = urls.empty() ? 0 : zuva::conversion::kThumbsReady;
    return school.changeOwn(
        "UPDATE courseware SET urls = ?, thumb_status = ?, change_status = ?, change_url = ? "
        "WHERE courseware_id = ? AND user_id = ?",
        {zuva::json::write(urls), thumbStatus, zuva::conversion::kConverted, page, id, context.caller.userId});
}

// Deletes rows by id from the table the caller names, for both documents and videos. table,
// idColumn and key are literals at the two registrations; only the ids and the user id come in as
// bound values.
WebReply removeOwn(const SchoolData& school, const WebCallContext& context, const std::string& key,
                   const std::string& table, const std::string& idColumn) {
    std::vector<int64_t> ids;
    if (!idList(context.params.get(key), ids)) return webparams::invalid(key);
    bool removed = false;
    school.database.transaction([&] {
        for (int64_t id : ids) {
            school.database.run("DELETE FROM " + table + " WHERE " + idColumn + " = ? AND user_id = ?",
                                {id, context.caller.userId});
            // changes() counts the rows of the most recent DELETE, so it is read before the next
            // one runs. `|| removed` keeps an earlier hit.
            removed = school.database.number("SELECT changes()") > 0 || removed;
        }
        return true;
    });
    // One hit is enough: for ids 5 and 9 of which only 9 is the caller's, 9 goes and the reply is
    // success. Not found means that no id matched.
    return removed ? WebReply::success() : WebReply::failure(kWebNotFound, "no such item of yours");
}

// Returns the addresses in playback_id order. Anyone whom mayFileUnder lets into the lesson can
// list them, since the rows are not tied to a user here.
WebReply playbackList(const SchoolData& school, const WebCallContext& context) {
    const std::string octId = context.params.get("oct_id");
    if (octId.empty()) return webparams::invalid("oct_id");
    if (!school.mayFileUnder(context.caller, octId)) return WebReply::failure(kWebForbidden, "not your lesson");
    int64_t count = 0;
    if (!webparams::integer(context.params, "count", count, kPlaybackCount) || count < 0) {
        return webparams::invalid("count");
    }
    return WebReply::success(school.withUrls(school.database.rows(
        "SELECT playback_url FROM playbacks WHERE CAST(oct_id AS TEXT) = ? ORDER BY playback_id LIMIT ?",
        {octId, std::min(count, kMaxListCount)})));
}

}  // namespace

// Registers the library calls. Reading lists and the document upload need a session, while calls
// that add, change or delete library rows are for teachers.
void addLibraryCalls(WebCallTable& table, const SchoolData& school) {
    // Keeps a copy of SchoolData in each entry, since the calls run after this function has
    // returned.
    auto bind = [school](WebReply (*call)(const SchoolData&, const WebCallContext&)) {
        return [school, call](const WebCallContext& context) { return call(school, context); };
    };
    // The list calls send only their own filter, sort and count keys.
    table.add("zuva_courseware", "lists", WebAccess::Session, bind(documentList));
    table.add("zuva_courseware", "video_lists", WebAccess::Session, bind(videoList));
    // Students send files in class through the document upload too.
    table.add("zuva_courseware", "upload", WebAccess::Session,
              [school](const WebCallContext& context) {
                  return school.reserveUpload(context, context.params.get("file_type"), true);
              },
              {"file_length", "file_type"});
    table.add("zuva_courseware", "video_upload", WebAccess::Teacher,
              [school](const WebCallContext& context) {
                  return school.reserveUpload(context, context.params.get("file_type"), true);
              },
              {"file_length", "file_type"});
    table.add("zuva_courseware", "add", WebAccess::Teacher, bind(documentAdd),
              {"oct_id", "courseware_name", "courseware_url", "cat_id", "tag_id", "file_size"});
    table.add("zuva_courseware", "video_add", WebAccess::Teacher, bind(videoAdd),
              {"video_name", "video_url", "video_size"});
    table.add("zuva_courseware", "edit", WebAccess::Teacher, bind(documentEdit), {"courseware_id", "cat_id", "tag_id"});
    table.add("zuva_courseware", "change", WebAccess::Teacher, bind(documentChange), {"courseware_id", "url"});
    table.add("zuva_courseware", "del", WebAccess::Teacher,
              [school](const WebCallContext& context) {
                  return removeOwn(school, context, "courseware_id", "courseware", "courseware_id");
              },
              {"courseware_id"});
    table.add("zuva_courseware", "video_del", WebAccess::Teacher,
              [school](const WebCallContext& context) { return removeOwn(school, context, "v_id", "videos", "v_id"); },
              {"v_id"});
    table.add("zuva_client_playback", "lists", WebAccess::Session, bind(playbackList), {"oct_id", "count"});
}

}  // namespace localserver
}  // namespace orvane
