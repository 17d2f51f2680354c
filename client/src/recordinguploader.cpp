/*
 * Walks a recording folder depth first and starts a separate upload process for each file that
 * still exists. walkRecordings feeds onSendMessage, which asks uploaderProgram for the executable
 * and passes the session token by environment. Nothing waits for an upload or learns its result.
 */
#include "recordinguploader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "common/moption.h"
#include "common/outsideprogram.h"
#include "wapper/apiwrapper.h"
#include "zvlog/logredactor.h"

bool RecordingUploader::walkRecordings(const QString& dir, const QString& folderName) {
    QDir folder(dir);
    if (!folder.exists()) return false;
    // Hidden and system entries are listed too, so a folder holding just a hidden file does not
    // count as empty.
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    if (entries.isEmpty()) {
        // rmdir removes nothing but an empty folder.
        if (!QDir().rmdir(dir)) qWarning() << "Could not remove the empty recording folder" << dir;
        return true;
    }
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Only the nearest folder name is passed on: a file in top/a/b is sent with "b". A
            // parent whose last sub-folder is removed here was listed earlier, so it goes on a
            // later walk.
            walkRecordings(entry.absoluteFilePath(), entry.fileName());
        } else {
            onSendMessage(entry.absoluteFilePath(), entry.baseName() + "." + entry.completeSuffix(), folderName);
        }
    }
    return true;
}

QString RecordingUploader::uploaderProgram() const {
    const QString name = MOption::instance()->option(kUploaderKey, kUploaderGroup).toString();
    const QString program = name.isEmpty() ? QString(kDefaultUploader) : name;
    if (QFileInfo(program).isAbsolute()) return program;
    // Beside the client itself: a profile folder ("--profile") holds settings and data, not programs.
    return QCoreApplication::applicationDirPath() + "/" + program;
}

void RecordingUploader::onSendMessage(const QString& path, const QString& fileName, const QString& folder) {
    if (!QFileInfo::exists(path)) return;
    const QString token = ApiWrapper::instance()->UserSession();
    // The token is registered with the log redactor before anything below writes to the log.
    LogRedactor::addSecret(token);
    // The token's slot stays empty: the program reads it from its environment.
    const QStringList arguments{folder, path, fileName, QString(), "false"};
    qDebug() << "Send arguments Is:" << arguments;
    QProcessEnvironment environment;
    environment.insert(kUploaderTokenVariable, token);
    if (!OutsideProgram::startDetached(uploaderProgram(), arguments, environment))
        qWarning() << "Could not start the upload program" << uploaderProgram();
}
