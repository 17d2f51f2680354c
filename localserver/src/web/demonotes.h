#pragma once

#include <string>

#include "store/database.h"
#include "uploadstore.h"

namespace orvane {
namespace localserver {

// The class notes of the demo school's finished lesson 1004 in the client's note text ("[txt]" text
// "[txt]" separator "[url]" address "[url]"), their pictures in the upload store. Addresses are kept
// as "files/<name>" and become full addresses when a note is read, so they follow the store's port.
class DemoNotes {
public:
    // The note texts of student1 and teacher1, their pictures stored now.
    struct Texts {
        std::string student;
        std::string teacher;
    };
    static Texts store(UploadStore& uploads);
    // A data folder seeded before the notes had this form: its plain demo notes are replaced.
    static bool upgrade(Database& database, UploadStore& uploads);
    // A stored note text with its "[url]files/<name>[url]" addresses made full.
    static std::string withPublicAddresses(const std::string& noteText, const UploadStore& uploads);

    // The plain notes older data folders were seeded with.
    static constexpr const char* kOldStudentNote = "Angles add up to 180 degrees.";
    static constexpr const char* kOldTeacherNote = "Practise triangle areas next time.";
};

}  // namespace localserver
}  // namespace orvane
