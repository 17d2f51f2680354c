#pragma once

#include <QObject>
#include <QString>

#include "wapper/updateinfov2.h"

class ZvUpdateDownloader;

// Fetches the package a version-two update answer offers into a folder of the user's own and, once
// its size and SHA-256 match the answer, records where it went ([UpdateV6] "UpdateUrl" and
// "UpdateFile" of "setting.ini"). A package that does not match is deleted and nothing is recorded.
// Nothing here opens the package. The downloader hashes the body as it streams in, so nothing reads
// the package again on the GUI thread.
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
    // Keeps and records the package, or deletes it when `problem` is not empty.
    void conclude(const QString& problem);

    ZvUpdateDownloader* m_downloader;
    UpdateInfoV2 m_info;
    QString m_file;
};
