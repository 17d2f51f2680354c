/*
 * Turns the demo clips built into the program as hex text into files of the upload store, and
 * brings older demo rows up to the current clips. store writes one new copy and hands back its
 * address and size; upgrade picks the rows with demoRows, compares each row's file with the
 * decoded clip and repoints the ones that differ. A row is rewritten only after the new file has
 * been stored, so a failed store leaves the old address in place. Running upgrade again changes
 * nothing once each row's file matches.
 */
#include "demovideos.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "demovideo.h"
#include "store/crypto.h"

namespace orvane {
namespace localserver {

namespace {

// The demo rows of one clip whose file the server stored itself (a user's upload carries its user
// id), as "id" and the stored "name".
struct DemoRows {
    DemoVideos::Clip clip;
    std::string select;
    SqlValues values;
    std::string update;  // address, size (when the table keeps one), id
    bool keepsSize;
};

std::vector<DemoRows> demoRows() {
    // Joining on the full address 'files/' || name leaves out rows that point anywhere else, and
    // user_id = 0 leaves out uploads made by users.
    const std::string video =
        "SELECT v.v_id AS id, u.name AS name FROM videos v JOIN uploads u ON v.video_url = 'files/' || u.name "
        "WHERE u.user_id = 0 AND v.video_name = ?";
    const std::string videoUpdate = "UPDATE videos SET video_url = ?, video_size = ? WHERE v_id = ?";
    return {
        {DemoVideos::Clip::Mp4, video, {DemoVideos::kMp4VideoName}, videoUpdate, true},
        {DemoVideos::Clip::Webm, video, {DemoVideos::kWebmVideoName}, videoUpdate, true},
        {DemoVideos::Clip::Flv,
         "SELECT p.playback_id AS id, u.name AS name FROM playbacks p JOIN uploads u "
         "ON p.playback_url = 'files/' || u.name WHERE u.user_id = 0 AND p.oct_id IN (1004, 1006)",
         {},
         "UPDATE playbacks SET playback_url = ? WHERE playback_id = ?",
         false},
    };
}

// Compares sizes first, so a file of another length is rejected without being read; a missing one
// counts as different.
bool holdsExactly(const std::string& path, const std::string& bytes) {
    std::error_code error;
    if (path.empty() || std::filesystem::file_size(path, error) != bytes.size() || error) return false;
    std::ifstream file(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return content == bytes;
}

}  // namespace

std::string DemoVideos::bytes(Clip clip) {
    const char* hex = clip == Clip::Mp4 ? kDemoVideoMp4Hex : clip == Clip::Webm ? kDemoVideoWebmHex : kDemoVideoFlvHex;
    std::string out;
    crypto::fromHex(hex, out);
    return out;
}

const char* DemoVideos::extension(Clip clip) { return clip == Clip::Mp4 ? "mp4" : clip == Clip::Webm ? "webm" : "flv"; }

const char* DemoVideos::contentType(Clip clip) {
    return clip == Clip::Mp4 ? "video/mp4" : clip == Clip::Webm ? "video/webm" : "video/x-flv";
}

DemoVideos::Stored DemoVideos::store(UploadStore& uploads, Clip clip) {
    const std::string content = bytes(clip);
    const std::string name = uploads.storeOwn(content, extension(clip), contentType(clip));
    Stored stored;
    // The address starts out empty, which is how callers see the failure.
    if (name.empty()) return stored;
    stored.address = "files/" + name;
    stored.size = static_cast<int64_t>(content.size());
    return stored;
}

bool DemoVideos::upgrade(Database& database, UploadStore& uploads) {
    bool ok = true;
    for (const DemoRows& rows : demoRows()) {
        const std::string current = bytes(rows.clip);
        std::vector<int64_t> stale;
        for (const Json::Value& row : database.rows(rows.select, rows.values)) {
            if (!holdsExactly(uploads.pathOf(row["name"].asString()), current)) stale.push_back(row["id"].asInt64());
        }
        if (stale.empty()) continue;
        // One new copy for all of the clip's stale rows; the old files stay where they are, in case
        // anything else points at them.
        const Stored stored = store(uploads, rows.clip);
        // Only this clip is given up; its rows keep their addresses and the remaining clips are
        // still tried.
        if (stored.address.empty()) {
            ok = false;
            continue;
        }
        // The transaction stands left of `&& ok`, so it runs even after an earlier clip failed,
        // while that failure still ends up in the result.
        ok = database.transaction([&] {
            for (int64_t id : stale) {
                const SqlValues values =
                    rows.keepsSize ? SqlValues{stored.address, stored.size, id} : SqlValues{stored.address, id};
                if (!database.run(rows.update, values)) return false;
            }
            return true;
        }) && ok;
    }
    return ok;
}

}  // namespace localserver
}  // namespace orvane
