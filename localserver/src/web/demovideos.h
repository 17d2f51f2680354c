#pragma once

#include <cstdint>
#include <string>

#include "store/database.h"
#include "uploadstore.h"

namespace orvane {
namespace localserver {

// The demo school's clips in the upload store (10 s, 640 x 360): teacher1's two cloud videos, one MP4
// (H.264/AAC) and one WebM (VP8/Opus), and the recorded segments of the finished lessons 1004 and
// 1006 as FLV (H.264/AAC), the format the recorder writes.
class DemoVideos {
public:
    enum class Clip { Mp4, Webm, Flv };
    struct Stored {
        std::string address;  // "files/<name>", made full when it is read
        int64_t size = 0;
    };
    // Stores a new copy of the clip; an empty address when the store cannot write it.
    static Stored store(UploadStore& uploads, Clip clip);
    // A data folder seeded before these clips (placeholder bytes, an earlier clip): every demo row
    // whose file the server stored itself and that is not the current clip gets the current one.
    // Rows pointing at users' uploads or other addresses are left as they are.
    static bool upgrade(Database& database, UploadStore& uploads);
    // The clip's bytes, its store extension and its content type.
    static std::string bytes(Clip clip);
    static const char* extension(Clip clip);
    static const char* contentType(Clip clip);

    static constexpr const char* kMp4VideoName = "Fractions explained";
    static constexpr const char* kWebmVideoName = "Angle games";
};

}  // namespace localserver
}  // namespace orvane
