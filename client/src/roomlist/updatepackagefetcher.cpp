/*
 * Turns a forced update answer into a checked package on disk. The answer's slot picks a file name
 * and starts the download, and the finish slot compares size and digest with the answer kept in
 * m_info. Both outcomes end in conclude(), which records or deletes the file. A non-empty m_file
 * marks a download whose result is still awaited.
 */
#include "roomlist/updatepackagefetcher.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "common/moption.h"
#include "common/privatedir.h"
#include "common/zvupdatedownloader.h"
#include "roomlist/updatepackagecheck.h"
#include "wapper/apiwrapper.h"

namespace {

const char kPackageFolderName[] = "updates";

}  // namespace

UpdatePackageFetcher::UpdatePackageFetcher(QObject* parent)
    : QObject(parent), m_downloader(new ZvUpdateDownloader(this)) {
    connect(ApiWrapper::instance(), &ApiWrapper::clientUpdateV2, this, &UpdatePackageFetcher::onClientUpdateV2);
    connect(m_downloader, &ZvUpdateDownloader::finished, this, &UpdatePackageFetcher::onDownloadFinished);
}

QString UpdatePackageFetcher::packageDir() {
    // An empty base is passed on as an empty result, which the caller takes as a refusal;
    // otherwise the package would land in "/updates" at the root.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) return QString();
    return QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(kPackageFolderName));
}

void UpdatePackageFetcher::onClientUpdateV2(bool ok, UpdateInfoV2 info) {
    if (!ok) return;
    qDebug() << "update v2 upgrade:" << (info.force ? "true" : "false") << "version:" << info.verNo
             << "url:" << info.url << "size:" << info.size;
    // An answer that is not forced changes nothing here, so a download already running keeps its
    // m_info and m_file.
    if (!info.force || info.url.isEmpty()) return;
    const QString name = updatepackage::fileNameOf(info.url);
    const QString folder = packageDir();
    // The order matters: makePrivateDir() is reached only with a folder that is not empty.
    if (name.isEmpty() || folder.isEmpty() || !makePrivateDir(folder)) {
        qWarning() << "update package not fetched: no file name or no private folder for" << info.url;
        return;
    }
    // A newer answer replaces the download under way (start() drops it).
    m_info = info;
    m_file = folder + QLatin1Char('/') + name;
    qDebug() << "down file:" << m_file;
    m_downloader->start_task(info.url, m_file, false);
}

void UpdatePackageFetcher::onDownloadFinished(QByteArray, QString error) {
    if (m_file.isEmpty()) return;
    if (!error.isEmpty()) {
        conclude(error);
        return;
    }
    // bytesWritten() and sha256Hex() belong to the download that just ended, so they are read
    // before another one can start.
    switch (updatepackage::compare(m_downloader->bytesWritten(), m_downloader->sha256Hex(), qint64(m_info.size),
                                   m_info.sha256)) {
        case updatepackage::Problem::None:
            conclude(QString());
            return;
        case updatepackage::Problem::WrongSize:
            conclude(QStringLiteral("size %1 instead of %2").arg(m_downloader->bytesWritten()).arg(m_info.size));
            return;
        case updatepackage::Problem::WrongDigest:
            conclude(QStringLiteral("the digest differs"));
            return;
        default:
            conclude(QStringLiteral("the answer names no digest"));
            return;
    }
}

void UpdatePackageFetcher::conclude(const QString& problem) {
    if (!problem.isEmpty()) {
        qWarning() << "update package dropped:" << problem;
        // The file goes before m_file is cleared, because m_file holds its only path here.
        QFile::remove(m_file);
        m_file.clear();
        emit fetched(false);
        return;
    }
    MOption::instance()->setOption(m_info.url, kUrlKey, kGroup);
    MOption::instance()->setOption(m_file, kFileKey, kGroup);
    // Cleared before the signal, so a slot that starts the next download does not lose its new
    // path.
    m_file.clear();
    emit fetched(true);
}
