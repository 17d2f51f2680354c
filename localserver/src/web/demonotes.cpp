/*
 * Builds the demo notes as marked text with picture addresses, replaces older plain notes with
 * them, and expands the addresses for reading. Both writing paths go through store(), which puts
 * the pictures in the upload store first because the note text contains the names it returns.
 */
#include "demonotes.h"

#include "demonotepictures.h"
#include "store/crypto.h"

namespace orvane {
namespace localserver {

namespace {

const std::string kSeparator = "---OV_NOTE---";
const std::string kTextMark = "[txt]";
const std::string kUrlMark = "[url]";
const std::string kStoredPrefix = "files/";

std::string fromHex(const char* hex) {
    std::string bytes;
    crypto::fromHex(hex, bytes);
    return bytes;
}

// With "Hi" and "a.jpg" this gives [txt]Hi[txt]---OV_NOTE---[url]files/a.jpg[url].
std::string block(const std::string& text, const std::string& storedName) {
    return kTextMark + text + kTextMark + kSeparator + kUrlMark + kStoredPrefix + storedName + kUrlMark;
}

}  // namespace

DemoNotes::Texts DemoNotes::store(UploadStore& uploads) {
    const std::string angles = uploads.storeOwn(fromHex(kDemoNoteAnglesHex), "jpg", "image/jpeg");
    const std::string area = uploads.storeOwn(fromHex(kDemoNoteAreaHex), "jpg", "image/jpeg");
    Texts texts;
    texts.student = block(kOldStudentNote, angles) + kSeparator + block("Area = base x height / 2", area);
    texts.teacher = block(kOldTeacherNote, area);
    return texts;
}

bool DemoNotes::upgrade(Database& database, UploadStore& uploads) {
    // Matches the exact old texts, so notes with other wording are left alone. Counting first
    // avoids storing the pictures again when there is nothing to replace.
    const std::string plain = "SELECT COUNT(*) FROM notes WHERE oct_id = 1004 AND note_content IN (?, ?)";
    if (database.number(plain, {kOldStudentNote, kOldTeacherNote}) == 0) return true;
    const Texts texts = store(uploads);
    return database.run("UPDATE notes SET note_content = ? WHERE oct_id = 1004 AND note_content = ?",
                        {texts.student, kOldStudentNote}) &&
           database.run("UPDATE notes SET note_content = ? WHERE oct_id = 1004 AND note_content = ?",
                        {texts.teacher, kOldTeacherNote});
}

std::string DemoNotes::withPublicAddresses(const std::string& noteText, const UploadStore& uploads) {
    const std::string opening = kUrlMark + kStoredPrefix;
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t start = noteText.find(opening, from);
        if (start == std::string::npos) break;
        const size_t nameStart = start + opening.size();
        const size_t end = noteText.find(kUrlMark, nameStart);
        if (end == std::string::npos) break;
        const std::string name = noteText.substr(nameStart, end - nameStart);
        // The name is not one the store gives out, so the text stays as it is. Only the opening is
        // passed over, not the mark at `end`, because the same mark opens and closes an address
        // and that one may begin the next.
        if (!UploadStore::isStoreName(name)) {
            out += noteText.substr(from, nameStart - from);
            from = nameStart;
            continue;
        }
        out += noteText.substr(from, start - from) + kUrlMark + uploads.publicUrl(kStoredPrefix + name) + kUrlMark;
        from = end + kUrlMark.size();
    }
    return out + noteText.substr(from);
}

}  // namespace localserver
}  // namespace orvane
