#pragma once

#include <QDateTime>
#include <QString>

// Where a local recording of a lesson goes: below `base`, a folder per course and per day, a file
// named after the other participant, the course and the time. The course and the participant's name
// come from the server: each is reduced to a plain name, so the file stays below `base`.
namespace recordingfile {

// `text` with every path separator, drive colon and control character replaced by "_" and no ".."
// left; "_" when nothing is left.
QString plainName(const QString& text);

// base/course/course_yyyy-MM-dd/peer_course_yyyy-MM-dd-hh-mm-ss.flv, its folder made; a file of that
// name already there is kept and the new one numbered ("..._2.flv"). Empty when the folder cannot be
// made.
QString make(const QString& base, const QString& course, const QString& peer, const QDateTime& now);

}  // namespace recordingfile
