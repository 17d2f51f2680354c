#pragma once

#include <QFile>
#include <QString>
#include <mutex>

// One media log file of a run ("media.log" or "mediaAlarm.log"), written from the SDK's threads:
// each line is written whole under the file's own lock, so lines of several threads never mix.
class MediaLogFile {
public:
    // "<folder>/yyyy_MM_dd_hh_mm_ss_<name>", stamped with the local time of the call.
    static QString runPath(const QString& folder, const QString& name);
    // "[level][code][time]text".
    static QString alarmLine(int level, int code, const QString& text);
    // "[level][time][file][line][function]text".
    static QString mediaLine(int level, const QString& file, int line, const QString& function, const QString& text);

    // The file `path` is created (owner-only, truncating a file of that name, with its folder) by the
    // first line. A file that cannot be opened loses its lines (with one warning).
    explicit MediaLogFile(const QString& path);

    // Appends `line` and a newline and flushes.
    void writeLine(const QString& line);
    QString fileName() const { return m_path; }

private:
    std::mutex m_mutex;
    const QString m_path;
    QFile m_file;
    bool m_failed = false;
};
