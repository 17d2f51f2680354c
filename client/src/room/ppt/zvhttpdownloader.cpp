/*
 * Downloads one address at a time. start_task() either queues a task or passes it to begin(),
 * which fills the request fields and starts the thread. run() performs the GET in its own event
 * loop and leaves the outcome in m_resultData or m_resultError; onFinished() then delivers it and
 * begins the next waiting task. The two threads share these fields without a lock: the owner fills
 * them before start() and reads the results only after wait().
 */
#include "room/ppt/zvhttpdownloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "common/serverconfig.h"
#include "room/sendfile/receivedfile.h"
#include "wapper/apiwrapperprivate.h"

ZvHTTPDownloader::ZvHTTPDownloader(QObject* parent) : ZvHTTPDownloader(parent, Timings()) {}

ZvHTTPDownloader::ZvHTTPDownloader(QObject* parent, const Timings& timings) : QThread(parent), m_timings(timings) {
    // Queued: the thread's own end arrives on the owner's thread.
    connect(this, &QThread::finished, this, &ZvHTTPDownloader::onFinished, Qt::QueuedConnection);
}

ZvHTTPDownloader::~ZvHTTPDownloader() {
    m_waiting.clear();
    // Seen by a run() that has not reached its event loop yet; otherwise the queued stop aborts the reply.
    requestInterruption();
    emit stopRequested();
    // A QThread must not be destroyed while it runs, so the destructor blocks until run() has
    // returned.
    wait();
}

QString ZvHTTPDownloader::writeFailedText(const QString& savePath) {
    return QCoreApplication::translate("ZvHTTPDownloader", "write %1 file failed").arg(savePath);
}

// Tasks keep their order even when a slot of finished() adds one: with B waiting while A is
// delivered, a new C makes the list B, C, and onFinished() then begins B.
void ZvHTTPDownloader::start_task(const QString& url, const QString& savePath) {
    if (m_active || m_delivering || !m_waiting.isEmpty()) {
        m_waiting.append(qMakePair(url, savePath));
        return;
    }
    begin(url, savePath);
}

void ZvHTTPDownloader::begin(const QString& url, const QString& savePath) {
    m_active = true;
    m_url = url;
    m_savePath = savePath;
    m_resultData.clear();
    m_resultError.clear();
    m_request = QNetworkRequest(QUrl(url));
    m_request.setTransferTimeout(m_timings.transferTimeoutMs);
    if (m_request.url().scheme() == "https")
        m_request.setSslConfiguration(ApiWrapperPrivate::tlsConfiguration(ServerConfig().caFile()));
    start(InheritPriority);
}

void ZvHTTPDownloader::run() {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(m_request);
    // Direct, so the signal is emitted on the download thread; a receiver living on another thread
    // gets it queued under the default connection type.
    connect(reply, &QNetworkReply::downloadProgress, this, &ZvHTTPDownloader::downloadProgress, Qt::DirectConnection);
    connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        if (reply->error() != QNetworkReply::NoError) {
            m_resultError = reply->errorString();
        } else if (m_savePath.isEmpty()) {
            m_resultData = reply->readAll();
        } else {
            m_resultError = save(reply->readAll());
        }
        quit();
    });
    connect(this, &ZvHTTPDownloader::stopRequested, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    // Checked after the connection above: an earlier stop shows here as an interruption, a later
    // one arrives as a queued abort once exec() runs.
    if (!isInterruptionRequested()) exec();
    if (!reply->isFinished()) {
        reply->abort();
        if (m_resultError.isEmpty()) m_resultError = "download stopped";
    }
    delete reply;
}

QString ZvHTTPDownloader::save(const QByteArray& body) const {
    const QFileInfo target(m_savePath);
    QFile file;
    if (target.isDir()) {
        // A name from the address: one path element, never a way out of the folder, never over a file.
        const QString name = m_url.section('/', -1);
        if (name.isEmpty() || name == "." || name == "..") return writeFailedText(m_savePath);
        const QDir folder(m_savePath);
        for (int n = 0; n <= ReceivedFile::kMaxNumber; ++n) {
            const QString candidate = folder.filePath(n == 0 ? name : ReceivedFile::numberedName(name, n));
            // exists() follows links and misses one whose target is gone, hence the second test.
            // NewOnly also refuses a file created between this check and the open, and the loop
            // moves on to the next number.
            if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) continue;
            file.setFileName(candidate);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        }
    } else if (target.isFile()) {
        file.setFileName(m_savePath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    // A save path that is neither a folder nor an existing file leaves the file closed and fails
    // here, as does a short write.
    if (!file.isOpen() || file.write(body) != body.size()) return writeFailedText(m_savePath);
    file.close();
    return QString();
}

void ZvHTTPDownloader::onFinished() {
    // The thread has left run(); what is left of its end takes no time.
    wait();
    m_active = false;
    const QByteArray data = m_resultData;
    const QString error = m_resultError;
    if (!error.isEmpty()) qWarning() << "download failed:" << m_url << error;
    m_delivering = true;
    emit finished(data, error);
    m_delivering = false;
    if (!m_active && !m_waiting.isEmpty()) {
        const QPair<QString, QString> next = m_waiting.takeFirst();
        begin(next.first, next.second);
    }
}
