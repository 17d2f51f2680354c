/*
 * Builds the lines and paths of the media logs and appends lines to a file that is opened on first
 * use. The line builders are static and touch no shared state; writeLine does the opening, masking
 * and writing under one lock.
 */
#include "wapper/zvmediawrapperlog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "zvlog/logredactor.h"
#include "zvlog/logtime.h"
#include "zvlog/logwriter.h"

namespace {

QString mediaLineTime() { return localLogTime(true); }

}  // namespace

QString MediaLogFile::runPath(const QString& folder, const QString& name) {
    return folder + "/" + QDateTime::currentDateTime().toString("yyyy_MM_dd_hh_mm_ss_") + name;
}

QString MediaLogFile::alarmLine(int level, int code, const QString& text) {
    return "[" + QString::number(level) + "][" + QString::number(code) + "][" + mediaLineTime() + "]" + text;
}

QString MediaLogFile::mediaLine(int level, const QString& file, int line, const QString& function,
                                const QString& text) {
    return "[" + QString::number(level) + "][" + mediaLineTime() + "][" + file + "][" + QString::number(line) + "][" +
           function + "]" + text;
}

MediaLogFile::MediaLogFile(const QString& path) : m_path(path), m_file(path) {}

void MediaLogFile::writeLine(const QString& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // One failed attempt sets m_failed for the life of the object, so later lines are dropped
    // without trying again or repeating the warning.
    if (!m_file.isOpen() && !m_failed) {
        // Created with the first line, so a run without media leaves no empty file.
        LogWriter::makeLogFolder(QFileInfo(m_path).absolutePath());
        m_failed = !LogWriter::openOwnerOnly(m_file, true);
        if (m_failed) qWarning() << "media log not written:" << m_path;
    }
    if (!m_file.isOpen()) return;
    QTextStream stream(&m_file);
    stream.setCodec("UTF-8");
    // Lines carry what the SDK sends (stream descriptions, server replies): masked like the client log.
    stream << LogRedactor::redact(line) << '\n';
    // Flushed before the lock is released, so a finished line has left the process's buffers even
    // if the process ends abruptly right after.
    stream.flush();
    m_file.flush();
}
