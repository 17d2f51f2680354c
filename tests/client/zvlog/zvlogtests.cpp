/*
 * Helpers for file access, dates and child processes in the log tests. A record that cannot be
 * read gives an empty text and so an empty list of starts. A child process is this same
 * executable, started again with its mode after "--child".
 */
#include "zvlogtests.h"

#include <QCoreApplication>
#include <QFile>

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

QDateTime noonDaysAgo(int daysAgo) { return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(12, 0)); }

QString reporterRecordPath() { return testApplicationFolder() + "/reporter.record"; }

QStringList reporterStarts() { return readText(reporterRecordPath()).split('\n', Qt::SkipEmptyParts); }

QByteArray runChildProcess(const QString& mode, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList{"--child", mode} + arguments);
    if (!child.waitForFinished(20000)) {
        // After 20 seconds the child is killed and waited for again; what it wrote until then is
        // still returned.
        child.kill();
        child.waitForFinished();
    }
    return child.readAllStandardError();
}
