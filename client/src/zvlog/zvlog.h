#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <thread>

#include "zvlog/logrepeatfilter.h"
#include "zvlog/logwriter.h"

class QSettings;
class QTimer;

// The Qt message handler of the client: builds each line (level tag, time tag, location, redacted
// text, report lines in their columns) on the thread that issues it and queues it for the log's
// writer thread. Fatal lines are written before it returns, after every line queued before them,
// since Qt ends the process right after.
void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg);

// The client log: one main log file per run (echoed to standard error), the SDK, SDK error and HTTP log
// files beside it, the upload settings that tell the outside log reporter what to upload, the daily
// clean-up of the log folders, the reporter start and the status line in the HTTP log.
// One object per process, owned by the client's services (ClientServices), which make it first and end
// it last. Lines are written by one writer thread in batches, in the order they were issued, so no
// thread that logs (the GUI thread included) waits for the disk.
class ZvLog : public QObject {
    Q_OBJECT
public:
    // Made on first use; null without the client's services.
    static ZvLog* instance();
    // The log if it exists; never makes it.
    static ZvLog* existing();
    ~ZvLog() override;

    // Folders and files of the hand-off. The log folders lie below the application folder when the client
    // is installed in "/Applications", else below the per-user configuration folder.
    static QString clientLogFolder();
    static QString sdkLogFolder();
    static QString uploadSettingsPath();
    static QString reporterProgramPath();

    // The set-up of a run: crash handler, the four log files in `dir`, upload settings, message handler,
    // status line, daily clean-up. Called once; setUploadLogPath() comes first.
    void install_log(const QString& dir);

    // Queues one line of the main file (and its echo).
    void write_log(const QString& text);
    // Returns once every line queued so far is in its file.
    void flush();
    // Writes every queued line and then `text` before returning: the last line before an abort.
    void writeNow(const QString& text);
    // Replaces the span from the first to the last `marker` in `text` by `format` (%1 = the number found
    // between the first two markers) and returns that number; 0 and no change when `marker` is absent.
    int getStrInt(QString& text, const QString& marker, const QString& format);
    // The line reportLog() writes for one message (report lines rewritten into columns).
    QString reportLine(const QString& outLine, const QString& line, const QString& msg);
    // Writes what is queued, then closes the files.
    void closeFile();
    // False for a message that repeats one already written (its count follows later; see
    // LogRepeatFilter); `key` is its level, place and redacted text.
    bool admitRepeat(const QString& key);

    void setShowLog(bool show);
    void setClientName(const QString& name);
    void setClientVersion(const QString& version);
    QString clientName() const;
    QString clientVersion() const;
    void startReport();
    void stopReport();

    QString logPath() const;
    QString mainLogPath() const;
    QString sdkLogPath() const;
    QString sdkErrorLogPath() const;
    QString httpLogPath() const;

    // Upload settings and hand-off.
    void setUploadLogPath(const QString& path);
    void setNameSpace(const QString& ns);
    void writeAllInfo(const QString& key, const QVariant& value);
    void removeLogs(const QString& dir);
    void removeSdkLogs(const QString& dir);
    // Writes the upload settings, closes the log files and starts the reporter (absolute path, no
    // arguments) from a short-lived thread, so the caller never waits for the program's start.
    void startUpload();
    // Waits until the reporter start of the last startUpload() has been issued.
    void waitForReporterStart();
    // The JSON object of one status line.
    QByteArray statusLine() const;

    // The status line's interval.
    static constexpr int kStatusIntervalMs = 5000;
    // Client log files are kept this many calendar days, SDK log files this many.
    static constexpr int kClientLogKeepDays = 14;
    static constexpr int kSdkLogKeepDays = 2;

public slots:
    void reportLog(QString outLine, QString line, QString msg, int type);
    void reportLog(QString outLine, QString line, QString msg);
    void sdkLog(QString info);
    void sdkErrorLog(QString info);
    void onNormalLog();

private:
    ZvLog();
    void openForAppend(QFile& file, const QString& path);
    void appendTimeStamped(QFile& file, const QString& info);
    static QByteArray lineBytes(const QString& text);
    static qint64 monotonicMs();
    // Writes the counts of repeated messages that have been quiet by `nowMs`.
    void writeRepeatCounts(qint64 nowMs);
    void setUploadValue(const QString& group, const QString& key, const QVariant& value);
    static QString systemText();
    static QString platformText();

    QString m_logDir;
    QString m_mainLogPath;
    QString m_sdkLogPath;
    QString m_sdkErrorLogPath;
    QString m_httpLogPath;
    QString m_sdkOwnLogPath;
    QFile m_mainFile;
    QFile m_sdkFile;
    QFile m_sdkErrorFile;
    QFile m_httpFile;
    QSettings* m_uploadSettings = nullptr;
    std::atomic<bool> m_showLog{false};
    bool m_report = false;
    QString m_clientName;
    QString m_clientVersion;
    QString m_nameSpace;
    QString m_os;
    QString m_platform;
    QString m_cpu;
    qint64 m_memoryMax = 0;
    int m_role = -1;
    QString m_roomId;
    QString m_userId;
    QString m_nickname;
    int m_cpuUsed = 0;
    qint64 m_memoryUsed = 0;
    qint64 m_uploadKbps = 0;
    qint64 m_downloadKbps = 0;
    QVariantMap m_packetLoss;
    qint64 m_serverTimeOffsetMs = 0;
    QTimer* m_statusTimer = nullptr;
    std::thread m_reporterStart;
    LogRepeatFilter m_repeats;
    // Declared last, so destroyed first: its thread has written what is queued and ended before the
    // files go.
    LogWriter m_writer;
};
