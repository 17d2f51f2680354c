#pragma once

#include <cstdint>
#include <string>

#include "store/database.h"
#include "uploadstore.h"

namespace orvane {
namespace localserver {

// The demo school a new data folder starts with: teachers (roles 1, 11), students (2, 12), a class
// teacher (3) and a support account; lessons running now, later today, tomorrow and finished ones
// with notes, playback videos and shared files; courseware, cloud videos, homework, comment tags,
// banners and a client version whose package the upload store serves.
class DemoSchool {
public:
    // Seeds an empty database (times relative to `now`). False when it holds users already.
    static bool seedIfEmpty(Database& database, UploadStore& uploads, int passwordIterations, int64_t now);
    // Moves the demo lesson of teacher1 and student1 to run now again (begun ten minutes before `now`,
    // an hour long), so every start of the server offers it to join, not only a new data folder's.
    static bool refreshRunningLesson(Database& database, int64_t now);
    // "account / password (role, name)" lines of the demo accounts.
    static std::string accountsText();
};

}  // namespace localserver
}  // namespace orvane
