/*
 * Supplies the SQL that builds the school's tables, as an ordered list of scripts in which
 * position decides the version. The first script creates the whole school with its indexes, and
 * the second adds the table of used browser links. Nothing is executed here; the caller runs the
 * scripts in order, starting after the version its database already has. One column default is
 * taken from the conversion status constants, so the SQL and the C++ code agree on the starting
 * value.
 */
#include "schoolschema.h"

#include "Sdk/v3/entity/api/conversionstatus.h"

namespace orvane {
namespace localserver {

// Step N sits at index N-1, so the size of the list is also the newest version: a database at
// version 1 needs only the entry at index 1, and one at version 2 needs none. Inserting, removing
// or reordering entries would shift these numbers and make existing databases skip a step or run
// one twice.
const std::vector<std::string>& schoolSchemaSteps() {
    // The first step holds many statements in one string, and SQLite's prepare compiles only the
    // first statement of a string, so a step has to be run as a script. The default of
    // change_status is joined in as text because a DEFAULT clause cannot take a bound value.
    // SQLite keeps the table definition in the file, so a later change of that constant does not
    // reach databases already created. Note that oct_id is an integer in lessons but text in
    // courseware and comments, and that lessons.student_id may be NULL, for a lesson without a
    // student.
    static const std::vector<std::string> steps = {
        // 1: the school, its lessons and everything filed under them.
        R"SQL(
CREATE TABLE users (
    user_id INTEGER PRIMARY KEY,
    account TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    pic TEXT NOT NULL DEFAULT '',
    user_type INTEGER NOT NULL,
    is_support INTEGER NOT NULL DEFAULT 0,
    planner_id INTEGER,
    password_salt TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    password_iterations INTEGER NOT NULL
);
CREATE TABLE signon_tokens (
    token TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(user_id),
    expires_at INTEGER NOT NULL,
    session TEXT
);
CREATE TABLE sessions (
    session TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(user_id),
    expires_at INTEGER NOT NULL
);
CREATE TABLE support_staff (
    support_id INTEGER PRIMARY KEY,
    admin_name TEXT NOT NULL,
    admin_pic TEXT NOT NULL DEFAULT '',
    area_name TEXT NOT NULL DEFAULT '',
    admin_desc TEXT NOT NULL DEFAULT '',
    admin_status INTEGER NOT NULL DEFAULT 1,
    room_no TEXT NOT NULL UNIQUE,
    is_planner INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE lessons (
    oct_id INTEGER PRIMARY KEY,
    order_id INTEGER NOT NULL,
    teacher_id INTEGER NOT NULL REFERENCES users(user_id),
    student_id INTEGER REFERENCES users(user_id),
    course_name TEXT NOT NULL,
    cat_name TEXT NOT NULL DEFAULT '',
    tag_name TEXT NOT NULL DEFAULT '',
    start_time INTEGER NOT NULL,
    end_time INTEGER NOT NULL,
    is_free INTEGER NOT NULL DEFAULT 0,
    is_act INTEGER NOT NULL DEFAULT 0,
    is_report INTEGER NOT NULL DEFAULT 0,
    teach_report_id INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE notes (
    note_id INTEGER PRIMARY KEY,
    oct_id INTEGER NOT NULL,
    user_id INTEGER NOT NULL,
    note_content TEXT NOT NULL,
    add_time INTEGER NOT NULL
);
CREATE TABLE playbacks (
    playback_id INTEGER PRIMARY KEY,
    oct_id INTEGER NOT NULL,
    playback_url TEXT NOT NULL
);
CREATE TABLE shared_files (
    file_id INTEGER PRIMARY KEY,
    oct_id INTEGER NOT NULL,
    user_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    file_url TEXT NOT NULL,
    file_ext TEXT NOT NULL,
    add_time INTEGER NOT NULL
);
CREATE TABLE courseware (
    courseware_id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    oct_id TEXT NOT NULL DEFAULT '',
    courseware_name TEXT NOT NULL,
    courseware_url TEXT NOT NULL,
    file_size INTEGER NOT NULL DEFAULT 0,
    courseware_addtime INTEGER NOT NULL,
    cat_id INTEGER NOT NULL DEFAULT 0,
    tag_id INTEGER NOT NULL DEFAULT 0,
    change_status INTEGER NOT NULL DEFAULT )SQL" +
            // A courseware record starts out not converted.
            std::to_string(zuva::conversion::kNotConverted) + R"SQL(,
    change_url TEXT NOT NULL DEFAULT '',
    thumb_status INTEGER NOT NULL DEFAULT 0,
    urls TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE videos (
    v_id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    video_name TEXT NOT NULL,
    video_url TEXT NOT NULL,
    video_size INTEGER NOT NULL DEFAULT 0,
    addtime INTEGER NOT NULL
);
CREATE TABLE homework (
    task_id INTEGER PRIMARY KEY,
    student_id INTEGER NOT NULL,
    task_title TEXT NOT NULL,
    add_time INTEGER NOT NULL,
    tag_name TEXT NOT NULL DEFAULT '',
    task_status INTEGER NOT NULL DEFAULT 1,
    is_timeount INTEGER NOT NULL DEFAULT 0,
    level_id INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE comment_tags (
    com_tag_id INTEGER PRIMARY KEY,
    com_tag_name TEXT NOT NULL
);
CREATE TABLE comments (
    comment_id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    user_id INTEGER NOT NULL,
    oct_id TEXT NOT NULL DEFAULT '',
    score TEXT NOT NULL DEFAULT '',
    content TEXT NOT NULL DEFAULT '',
    tags TEXT NOT NULL DEFAULT '',
    add_time INTEGER NOT NULL
);
CREATE TABLE banners (
    banner_id INTEGER PRIMARY KEY,
    banner_recommend INTEGER NOT NULL,
    banner_url TEXT NOT NULL,
    sort INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE client_versions (
    version_id INTEGER PRIMARY KEY,
    client_type INTEGER NOT NULL,
    ver_no TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    package_name TEXT NOT NULL,
    size INTEGER NOT NULL,
    sha256 TEXT NOT NULL,
    force_upgrade INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE uploads (
    name TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    declared_length INTEGER NOT NULL,
    content_type TEXT NOT NULL DEFAULT '',
    stored INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE reports (
    report_id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    user_id INTEGER,
    body TEXT NOT NULL,
    add_time INTEGER NOT NULL
);
CREATE INDEX lessons_teacher ON lessons(teacher_id, end_time);
CREATE INDEX lessons_student ON lessons(student_id, end_time);
)SQL",
        // 2: the browser links that have signed someone in, so none signs in twice.
        R"SQL(
CREATE TABLE used_browser_links (
    digest TEXT PRIMARY KEY,
    used_at INTEGER NOT NULL
);
)SQL",
    };
    // The list is a function-local static, built once on the first call even when threads race for
    // it, so the returned reference stays valid while the program runs.
    return steps;
}

}  // namespace localserver
}  // namespace orvane
