#pragma once

// The client program installed in a temporary folder of its own, beside the log reporter stand-in,
// with "setting.ini" pointing at a local server, and started as a child process with the test's
// runtime and configuration folders: what a user's installation is, for tests and benchmarks that
// run the real program.

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class LocalWebServer;

class InstalledClient {
public:
    // Copies `clientProgram` (with the web-pages plugin beside it) and `reporterProgram` into the
    // folder; `runtimeDir` holds the single-instance lock and socket (the same folder for instances
    // that are to meet).
    InstalledClient(const LocalWebServer& server, const QString& clientProgram, const QString& reporterProgram,
                    const QString& runtimeDir);

    bool valid() const;
    QString folder() const { return m_folder.path(); }

    // Starts one instance on the Qt platform `platform` ("offscreen", or "xcb" with the DISPLAY of
    // the environment).
    std::unique_ptr<QProcess> start(const QString& platform = "offscreen") const;

    // How often the log reporter stand-in was started.
    int reporterStarts() const;
    // The text of the main log files of every run so far.
    QString mainLogs() const;
    // The time stamp of the first main log line holding `text`; invalid when none does.
    QDateTime loggedAt(const QString& text) const;

private:
    QString reporterRecord() const;

    QTemporaryDir m_folder;
    QTemporaryDir m_config;
    const QString m_runtimeDir;
    bool m_copied = false;
};
