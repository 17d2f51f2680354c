#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QBreakpadHandlerPrivate;

// Catches crashes of the process: writes "<id>.dmp" into the dump folder and starts the log reporter
// with the dump's full path as its one argument.
class QBreakpadHandler : public QObject {
    Q_OBJECT
public:
    static QBreakpadHandler* instance();
    static QString version();

    // A relative `path` is taken below the application folder. Creates the folder (readable by the user
    // only) and installs the crash handler for it; when the folder cannot be created nothing is installed.
    void setDumpPath(const QString& path);
    QString dumpPath() const;

    // The reporter program; a relative path is taken below the application folder, so it is always
    // started by absolute path.
    void setProcessPath(const QString& path);
    QString processPath() const;

    QUrl uploadUrl() const;
    void setUploadUrl(const QUrl& url);
    // The "*.dmp" files in the dump folder.
    QStringList dumpFileList() const;

public slots:
    // Posts every dump file to the upload address (form field "upload_file_minidump").
    void sendDumps();

private:
    QBreakpadHandler();
    ~QBreakpadHandler() override;

    QBreakpadHandlerPrivate* d;
};

// Called by the crash handler after a dump was written (or failed to be) inside the crashed process.
// Starts the reporter only after a successful dump; returns `succeeded`.
bool DumpCallback(const char* dump_dir, const char* minidump_id, void* context, bool succeeded);
