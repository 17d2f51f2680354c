/*
 * Fills an empty database with a small working school: accounts, support staff, lessons, notes,
 * recordings, courseware, homework and a client package. Files go into the upload store first,
 * since the rows need their names and addresses; then the rows are written in one transaction.
 * Times are counted from the current minute, so the lessons fall around the moment of seeding. As
 * those times age, refreshRunningLesson can move one lesson back to the present without touching
 * the rest.
 */
#include "demoschool.h"

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "demonotes.h"
#include "demovideos.h"
#include "store/crypto.h"

namespace orvane {
namespace localserver {

namespace {

// The order of the kAccounts entries matters: seeding picks the teachers and students for the
// other rows by their position in it.
struct DemoAccount {
    const char* account;
    const char* password;
    const char* name;
    int userType;
    bool support;
};

// Known passwords are the point of a demo school; README lists them too.
const DemoAccount kAccounts[] = {
    {"teacher1", "orvaneTeach1", "Li Ming", 1, false},       {"teacher2", "orvaneTeach2", "Zhang Wei", 11, false},
    {"student1", "orvaneLearn1", "Wang Fang", 2, false},     {"student2", "orvaneLearn2", "Chen Jie", 12, false},
    {"classteacher1", "orvaneClass1", "Zhao Lei", 3, false}, {"support1", "orvaneHelp1", "Sun Li", 1, true},
};

// A 1x1 PNG: the pictures of the demo school.
const char kPictureHex[] =
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000b49444154789c63600002000005"
    "00017a5eab3f0000000049454e44ae426082";

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
// Gives each lesson an order number apart from its own id: lesson 1001 gets order 5001.
constexpr int64_t kOrderOffset = 4000;
// The lesson of teacher1 and student1 that runs whenever the server starts.
constexpr int64_t kRunningLesson = 1001;
// In seconds, while kRunningMinutes below is in minutes. Together they put the lesson 10 minutes
// in, with 50 minutes left.
constexpr int64_t kRunningSince = 10 * kMinute;
constexpr int64_t kRunningMinutes = 60;

const char* roleName(int userType) {
    switch (userType) {
        case 1:
            return "teacher";
        case 11:
            return "teacher (11)";
        case 2:
            return "student";
        case 12:
            return "student (12)";
        case 3:
            return "class teacher";
        default:
            return "user";
    }
}

// Collects the outcome of many inserts, so that the seeding code can run straight through and test
// `ok` once at the end. One failure keeps `ok` false whatever succeeds later.
struct Seeder {
    Database& db;
    int64_t now;
    bool ok = true;

    // Also used for the UPDATE that assigns the planner; there only the failure check counts and
    // the returned id is ignored.
    int64_t insert(const std::string& sql, const SqlValues& values) {
        const int64_t id = db.insert(sql, values);
        ok = ok && id >= 0;
        return id;
    }

    // Takes the length in minutes and stores an end time in seconds: 45 minutes adds 2700 to the
    // start. The student is an SqlValue rather than a number so that a lesson can have none.
    void lesson(int64_t oct, int64_t teacher, const SqlValue& student, const char* course, const char* cat,
                const char* tag, int64_t start, int64_t minutes, int isFree, int isAct, int isReport,
                int64_t reportId) {
        insert(
            "INSERT INTO lessons(oct_id, order_id, teacher_id, student_id, course_name, cat_name, tag_name, "
            "start_time, end_time, is_free, is_act, is_report, teach_report_id) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {oct, oct + kOrderOffset, teacher, student, course, cat, tag, start, start + minutes * kMinute, isFree,
             isAct, isReport, reportId});
    }
};

}  // namespace

// Rounds down to the full minute before stepping back. With now = 1000030 the minute begins at
// 1000020, so the lesson starts at 999420 and ends at 1003020. It changes the row by its fixed id
// and inserts nothing, so the school has to be seeded for it to have an effect.
bool DemoSchool::refreshRunningLesson(Database& database, int64_t now) {
    const int64_t start = now - now % kMinute - kRunningSince;
    return database.run("UPDATE lessons SET start_time = ?, end_time = ? WHERE oct_id = ?",
                        {start, start + kRunningMinutes * kMinute, kRunningLesson});
}

// Reads the table in the code, not the database, because the users table holds only salted hashes.
// An account with the support flag shows it beside its role, so support1 is listed as "teacher,
// support".
std::string DemoSchool::accountsText() {
    std::string text = "demo school accounts (account / password):\n";
    for (const DemoAccount& account : kAccounts) {
        text += std::string("  ") + account.account + " / " + account.password + "  (" + roleName(account.userType) +
                (account.support ? ", support" : "") + ", " + account.name + ")\n";
    }
    return text;
}

// Returns true only when this call seeded the school; false means either that users already exist
// or that the transaction was rolled back. The files are stored before the transaction starts, so
// a rollback undoes the rows written inside it but not the stored files.
bool DemoSchool::seedIfEmpty(Database& database, UploadStore& uploads, int passwordIterations, int64_t now) {
    if (database.number("SELECT COUNT(*) FROM users") > 0) return false;
    const int64_t minuteNow = now - now % kMinute;
    std::string pictureBytes;
    crypto::fromHex(kPictureHex, pictureBytes);
    const std::string picture = "files/" + uploads.storeOwn(pictureBytes, "png", "image/png");
    const std::string document = "files/" + uploads.storeOwn("Orvane demo courseware\n", "txt", "text/plain");
    // Real clips, so the demo's cloud videos preview and its recorded lessons replay.
    const DemoVideos::Stored mp4 = DemoVideos::store(uploads, DemoVideos::Clip::Mp4);
    const DemoVideos::Stored webm = DemoVideos::store(uploads, DemoVideos::Clip::Webm);
    const DemoVideos::Stored recording = DemoVideos::store(uploads, DemoVideos::Clip::Flv);
    // Kept in a variable because the client_versions row below needs the size and digest of
    // exactly these bytes.
    const std::string packageBytes = "orvane-client 5.1.0 demo package\n";
    const std::string packageName = uploads.storeOwn(packageBytes, "pkg", "application/octet-stream");
    const DemoNotes::Texts notes = DemoNotes::store(uploads);

    return database.transaction([&] {
        Seeder seed{database, minuteNow};
        int64_t ids[sizeof kAccounts / sizeof kAccounts[0]] = {0};
        size_t index = 0;
        for (const DemoAccount& account : kAccounts) {
            // The salt and iteration count are stored beside the hash, so each row carries what is
            // needed to check its password even if a later run uses another count.
            const crypto::PasswordHash hash = crypto::hashPassword(account.password, passwordIterations);
            ids[index++] = seed.insert(
                "INSERT INTO users(account, name, pic, user_type, is_support, password_salt, password_hash, "
                "password_iterations) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                {account.account, account.name, picture, account.userType, account.support ? 1 : 0, hash.saltHex,
                 hash.hashHex, hash.iterations});
        }
        // These positions follow kAccounts. An entry inserted before student2 would silently give
        // the lessons and notes to the wrong people.
        const int64_t teacher1 = ids[0], teacher2 = ids[1], student1 = ids[2], student2 = ids[3];

        const char* staff =
            "INSERT INTO support_staff(admin_name, admin_pic, area_name, admin_desc, admin_status, "
            "room_no, is_planner) VALUES(?, ?, ?, ?, ?, ?, ?)";
        seed.insert(staff, {"Sun Li", picture, "Beijing", "Camera, microphone and network checks", 1, "T100", 0});
        seed.insert(staff, {"Zhou Min", picture, "Shanghai", "Classroom software help", 2, "T101", 0});
        // The id is kept because the UPDATE below writes it to the students, types 2 and 12. That
        // UPDATE has to come after both the users and this row exist.
        const int64_t planner = seed.insert(staff, {"Wu Hua", picture, "Beijing", "Study planner", 1, "P200", 1});
        seed.insert("UPDATE users SET planner_id = ? WHERE user_type IN (2, 12)", {planner});

        const int64_t t = minuteNow;
        // The lesson ids are fixed, not assigned by SQLite, because the notes, playbacks, files
        // and comments below refer to them, as do DemoNotes::upgrade and refreshRunningLesson.
        // Lessons 1004, 1005 and 1006 are over, while 1002, 1003 and 1007 are still to come.
        seed.lesson(kRunningLesson, teacher1, student1, "Fractions", "Grade 5", "Math", t - kRunningSince,
                    kRunningMinutes, 0, 0, 0, 0);
        seed.lesson(1002, teacher1, student2, "Reading aloud", "Grade 3", "English", t + 2 * kHour, 45, 0, 1, 0, 0);
        seed.lesson(1003, teacher2, student1, "Grammar", "Grade 5", "English", t + kDay, 40, 0, 1, 0, 0);
        seed.lesson(1004, teacher1, student1, "Geometry", "Grade 5", "Math", t - kDay, 60, 0, 0, 1, 0);
        seed.lesson(1005, teacher2, student2, "Vocabulary", "Grade 3", "English", t - 2 * kDay, 45, 0, 0, 0, 0);
        // Both 1004 and 1006 have is_report set, but only this one carries a report id, 77.
        seed.lesson(1006, teacher1, student1, "Decimals", "Grade 5", "Math", t - 3 * kDay, 60, 0, 0, 1, 77);
        // An empty SqlValue binds NULL, which the student column allows, so this free lesson has
        // no student yet.
        seed.lesson(1007, teacher2, SqlValue(), "Trial lesson", "Grade 4", "English", t + 4 * kHour, 40, 1, 0, 0, 0);

        // Lesson 1004 began a day ago and lasted 60 minutes, so notes at 30 and 50 minutes fall
        // within it.
        seed.insert("INSERT INTO notes(oct_id, user_id, note_content, add_time) VALUES(1004, ?, ?, ?)",
                    {student1, notes.student, t - kDay + 30 * kMinute});
        seed.insert("INSERT INTO notes(oct_id, user_id, note_content, add_time) VALUES(1004, ?, ?, ?)",
                    {teacher1, notes.teacher, t - kDay + 50 * kMinute});
        // Two rows with the same clip give lesson 1004 a recording in two parts, while 1006 has
        // one.
        for (int part = 1; part <= 2; ++part) {
            seed.insert("INSERT INTO playbacks(oct_id, playback_url) VALUES(1004, ?)", {recording.address});
        }
        seed.insert("INSERT INTO playbacks(oct_id, playback_url) VALUES(1006, ?)", {recording.address});
        seed.insert(
            "INSERT INTO shared_files(oct_id, user_id, file_name, file_url, file_ext, add_time) "
            "VALUES(1004, ?, 'Triangles', ?, 'txt', ?)",
            {teacher1, document, t - kDay});
        // Lesson 1005 lasted 45 minutes, so a comment an hour after its start comes 15 minutes
        // after its end.
        seed.insert(
            "INSERT INTO comments(kind, user_id, oct_id, score, content, tags, add_time) "
            "VALUES('lesson', ?, '1005', '5', 'Great lesson', '1|2', ?)",
            {student2, t - 2 * kDay + kHour});

        // Covers both conversion states: the first row is converted, with the document as its own
        // result and two page pictures, and the other two are not, with an empty address and an
        // empty JSON list.
        const char* ware =
            "INSERT INTO courseware(user_id, oct_id, courseware_name, courseware_url, file_size, "
            "courseware_addtime, cat_id, tag_id, change_status, change_url, thumb_status, urls) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // The length in bytes of the text stored as `document`, newline included; the two have to
        // change together.
        const int64_t docSize = 23;
        // Grades and subjects from the library's tables: 40 小五, 39 小四; 30 数学, 32 英语.
        seed.insert(ware, {teacher1, "0", "Fractions workbook", document, docSize, t - 5 * kDay, 40, 30, zuva::conversion::kConverted, document,
                           zuva::conversion::kThumbsReady,
                           "[\"" + picture + "\",\"" + picture + "\"]"});
        seed.insert(ware, {teacher1, "0", "Geometry slides", document, docSize, t - 4 * kDay, 40, 30, zuva::conversion::kNotConverted, "", 0,
                           "[]"});
        seed.insert(ware, {teacher2, "1003", "Grammar exercises", document, docSize, t - kDay, 39, 32, zuva::conversion::kNotConverted, "", 0,
                           "[]"});
        const char* clip =
            "INSERT INTO videos(user_id, video_name, video_url, video_size, addtime) VALUES(?, ?, ?, ?, ?)";
        seed.insert(clip, {teacher1, DemoVideos::kMp4VideoName, mp4.address, mp4.size, t - 6 * kDay});
        seed.insert(clip, {teacher1, DemoVideos::kWebmVideoName, webm.address, webm.size, t - 2 * kDay});

        const char* task =
            "INSERT INTO homework(student_id, task_title, add_time, tag_name, task_status, is_timeount, "
            "level_id) VALUES(?, ?, ?, ?, ?, ?, ?)";
        seed.insert(task, {student1, "Fractions practice", t - kDay, "Math", 1, 0, 1});
        seed.insert(task, {student1, "Geometry quiz", t - 2 * kDay, "Math", 2, 0, 2});
        // The one task with is_timeount set, dated nine days back to fit.
        seed.insert(task, {student1, "Reading log", t - 9 * kDay, "English", 1, 1, 1});
        seed.insert(task, {student2, "Word list", t - kDay, "English", 1, 0, 1});

        // The school names its tags in its own language: the evaluation dialog shows them as they are.
        for (const char* tag : {"耐心细致", "讲解清楚", "课堂有趣", "准备充分"}) {
            seed.insert("INSERT INTO comment_tags(com_tag_name) VALUES(?)", {tag});
        }
        // Position 12 gets two banners, told apart by sort, and position 13 gets one.
        const char* banner = "INSERT INTO banners(banner_recommend, banner_url, sort) VALUES(?, ?, ?)";
        seed.insert(banner, {12, picture, 1});
        seed.insert(banner, {12, picture, 2});
        seed.insert(banner, {13, picture, 1});
        seed.insert(
            "INSERT INTO client_versions(client_type, ver_no, description, package_name, size, sha256, "
            "force_upgrade) VALUES(14, '5.1.0', 'Demo update', ?, ?, ?, 0)",
            {packageName, static_cast<int64_t>(packageBytes.size()), crypto::sha256Hex(packageBytes)});
        // An empty package name or clip address fails the seeding just as a failed insert does.
        // The rollback leaves the users table empty, so the next call tries again from the start.
        return seed.ok && !packageName.empty() && !mp4.address.empty() && !webm.address.empty() &&
               !recording.address.empty();
    });
}

}  // namespace localserver
}  // namespace orvane
