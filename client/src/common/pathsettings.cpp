/*
 * Keeps one course folder in the shared MOption store and derives the other folders from it. The
 * subfolder getters go through below(), which asks courseDir(true) afresh, so nothing is cached
 * here and a newly set folder counts from the next call.
 */
#include "common/pathsettings.h"

#include <QStandardPaths>

#include "common/moption.h"

namespace {
const char kCourseDirGroup[] = "system";
const char kCourseDirKey[] = "courseDir";
const char kDesktopSubFolder[] = "/Orvane";
}  // namespace

PathSettings::PathSettings(QObject* parent) : QObject(parent) {}

void PathSettings::setCourseDir(const QString& dir) {
    MOption::instance()->setOption(dir, kCourseDirKey, kCourseDirGroup);
}

QString PathSettings::courseDir(bool fallback) const {
    const QString stored = MOption::instance()->option(kCourseDirKey, kCourseDirGroup).toString();
    // With `fallback` false, an empty result tells the caller that no folder is stored.
    if (!stored.isEmpty() || !fallback) return stored;
    // A client with a profile folder of its own (a second client on one machine) keeps its files
    // there, apart from every other profile's.
    const QString profile = getProfileFolder();
    if (!profile.isEmpty()) return profile + kDesktopSubFolder;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Without the empty check the result would be "/Orvane", a folder at the file system's root.
    return desktop.isEmpty() ? QString() : desktop + kDesktopSubFolder;
}

// The name goes through tr(), so a loaded translation of it changes the folder. It has to keep its
// leading slash, as below() adds none.
QString PathSettings::screenshotDir() const { return below(tr("/screenshots")); }

QString PathSettings::downloadDir() const { return below(tr("/download")); }

QString PathSettings::recordDir() const { return below(tr("/record")); }

QString PathSettings::coursewareDir() const { return below(tr("/course")); }

QString PathSettings::UpdateClient() const { return below(tr("/UpdateClient")); }

QString PathSettings::below(const QString& subFolder) const {
    const QString course = courseDir(true);
    return course.isEmpty() ? QString() : course + subFolder;
}
