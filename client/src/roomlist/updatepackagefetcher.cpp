#include "roomlist/updatepackagefetcher.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "common/moption.h"
#include "common/privatedir.h"
#include "common/zvupdatedownloader.h"
#include "wapper/apiwrapper.h"

namespace {

const char kPackageFolderName[] = "updates";

// The plain file name the package address ends in; empty when it names none.
QString packageFileName(const QString& url) {
    const QString name = QFileInfo(QUrl(url).path()).fileName();
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

}  // namespace

UpdatePackageFetcher::UpdatePackageFetcher(QObject* parent)
    : QObject(parent), m_downloader(new ZvUpdateDownloader(this)) {
    connect(ApiWrapper::instance(), &ApiWrapper::clientUpdateV2, this, &UpdatePackageFetcher::onClientUpdateV2);
    connect(m_downloader, &ZvUpdateDownloader::finished, this, &UpdatePackageFetcher::onDownloadFinished);
}

QString UpdatePackageFetcher::packageDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) return QString();
    return QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(kPackageFolderName));
}

void UpdatePackageFetcher::onClientUpdateV2(bool ok, UpdateInfoV2 info) {
    if (!ok) return;
    qDebug() << "update v2 upgrade:" << (info.force ? "true" : "false") << "version:" << info.verNo
             << "url:" << info.url << "size:" << info.size;
    if (!info.force || info.url.isEmpty()) return;
    const QString name = packageFileName(info.url);
    const QString folder = packageDir();
    if (name.isEmpty() || folder.isEmpty() || !makePrivateDir(folder)) {
        qWarning() << "update package not fetched: no file name or no private folder for" << info.url;
        return;
    }
    // A newer answer replaces the download under way.
    m_downloader->stopTask();
    ++m_download;
    m_info = info;
    m_file = folder + QLatin1Char('/') + name;
    qDebug() << "down file:" << m_file;
    m_downloader->start_task(info.url, m_file, false);
}

QString UpdatePackageFetcher::mismatch(const QString& fileName, const UpdateInfoV2& info) {
    if (info.sha256.isEmpty()) return QStringLiteral("the answer names no digest");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("the file cannot be read");
    if (quint64(file.size()) != info.size) {
        return QStringLiteral("size %1 instead of %2").arg(file.size()).arg(info.size);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return QStringLiteral("the file cannot be read");
    if (QString::fromLatin1(hash.result().toHex()).compare(info.sha256, Qt::CaseInsensitive) != 0) {
        return QStringLiteral("the digest differs");
    }
    return QString();
}

void UpdatePackageFetcher::onDownloadFinished(QByteArray, QString error) {
    if (m_file.isEmpty()) return;
    const quint64 download = m_download;
    if (!error.isEmpty()) {
        onChecked(download, error);
        return;
    }
    m_hasher.post([this, download, file = m_file, info = m_info] {
        const QString problem = mismatch(file, info);
        m_handOver.post([this, download, problem] { onChecked(download, problem); });
    });
}

void UpdatePackageFetcher::onChecked(quint64 download, const QString& problem) {
    if (download != m_download || m_file.isEmpty()) return;
    if (!problem.isEmpty()) {
        qWarning() << "update package dropped:" << problem;
        QFile::remove(m_file);
        m_file.clear();
        emit fetched(false);
        return;
    }
    MOption::instance()->setOption(m_info.url, kUrlKey, kGroup);
    MOption::instance()->setOption(m_file, kFileKey, kGroup);
    m_file.clear();
    emit fetched(true);
}
