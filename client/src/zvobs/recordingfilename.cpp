/*
 * Turns a course, a participant's name and a time into the path of a new recording. Both names go
 * through plainName() before they are joined to the base, then the day's folder is created, and
 * last the disk is checked for a free file name. The recording itself is not created here.
 */
#include "zvobs/recordingfilename.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace recordingfile {

QString plainName(const QString& text) {
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                            c.category() == QChar::Other_Control;
        name += unsafe ? QLatin1Char('_') : c;
    }
    while (name.contains(QLatin1String(".."))) name.replace(QLatin1String(".."), QLatin1String("_"));
    name = name.trimmed();
    // A lone dot would name the folder it stands in, so it is replaced like an empty name.
    if (name.isEmpty() || name == QLatin1String(".")) return QStringLiteral("_");
    return name;
}

QString make(const QString& base, const QString& course, const QString& peer, const QDateTime& now) {
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    const QString plainCourse = plainName(course);
    const QString folder =
        base + QLatin1Char('/') + plainCourse + QLatin1Char('/') + plainCourse + QLatin1Char('_') + stamp.left(10);
    if (!QDir().mkpath(folder)) {
        qWarning() << "recording folder cannot be made:" << folder;
        return QString();
    }
    const QString file =
        QCoreApplication::translate("RecorderBar", "%1/%2_%3_%4.flv").arg(folder, plainName(peer), plainCourse, stamp);
    if (!QFileInfo::exists(file)) return file;
    // Never over an earlier recording.
    const QString stem = file.endsWith(QLatin1String(".flv")) ? file.left(file.size() - 4) : file;
    // Counting starts at 2 because the unnumbered file is the first: with x.flv and x_2.flv on
    // disk the result is x_3.flv.
    for (int n = 2;; ++n) {
        const QString numbered = QStringLiteral("%1_%2.flv").arg(stem).arg(n);
        if (!QFileInfo::exists(numbered)) return numbered;
    }
}

}  // namespace recordingfile
