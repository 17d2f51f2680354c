#pragma once

#include <QObject>
#include <QString>

#include "wapper/serialworker.h"
#include "wapper/threadhandover.h"
#include "wapper/updateinfov2.h"

class ZvUpdateDownloader;

// Fetches the package a version-two update answer offers into a folder of the user's own and, once
// its size and SHA-256 match the answer, records where it went ([UpdateV6] "UpdateUrl" and
// "UpdateFile" of "setting.ini"). A package that does not match is deleted and nothing is recorded.
// Nothing here opens the package. The file is hashed on a thread of its own, never on the GUI thread.
class UpdatePackageFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kGroup = "UpdateV6";
    static constexpr const char* kUrlKey = "UpdateUrl";
    static constexpr const char* kFileKey = "UpdateFile";

    explicit UpdatePackageFetcher(QObject* parent = nullptr);

    // The private folder (0700, below the user's cache folder) the packages are written to.
    static QString packageDir();

public slots:
    void onClientUpdateV2(bool ok, UpdateInfoV2 info);

signals:
    // Once per download that was started: true when the package was kept and recorded.
    void fetched(bool kept);

private slots:
    void onDownloadFinished(QByteArray data, QString error);

private:
    // Why `file` may not be kept; empty when it matches the answer `info` (the digest's case aside).
    static QString mismatch(const QString& file, const UpdateInfoV2& info);
    // The outcome of the check started for download number `download`.
    void onChecked(quint64 download, const QString& problem);

    ZvUpdateDownloader* m_downloader;
    UpdateInfoV2 m_info;
    QString m_file;
    // Counts the downloads started, so a check of one that a newer answer replaced is dropped.
    quint64 m_download = 0;
    ThreadHandOver m_handOver;
    // Last: joined before the hand-over and the rest go.
    SerialWorker m_hasher;
};
