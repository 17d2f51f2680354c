/*
 * Tracks one file transfer at a time, known by its path. follow() sets the path, and from then on
 * the progress and finish signals of the shared ApiWrapper are compared with it; reset() empties
 * it so that nothing matches. complete() needs both the url from onFinished() and the text "100%".
 * announce() sends whatever url is held, so it belongs after complete() has turned true.
 */
#include "roomlist/libraryupload.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QProgressBar>
#include <QStandardPaths>

#include "common/filepicker.h"
#include "common/jtcmessagebox.h"
#include "wapper/apiwrapper.h"
#include "wapper/opsendfile.h"
#include "wapper/signalopbase.h"

namespace {
const char kFull[] = "100%";
}

LibraryUpload::LibraryUpload(QProgressBar* bar, const char* what, QObject* parent)
    : QObject(parent), m_bar(bar), m_what(what) {
    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::uploadProgress, this, &LibraryUpload::onProgress);
    // The signal's third argument is not used; `this` as the context object ends the connection
    // when the upload object is destroyed.
    connect(api, &ApiWrapper::uploadFinished, this,
            [this](const QString& filename, const QString& url, const QString&) { onFinished(filename, url); });
}

QString LibraryUpload::pickFile(QWidget* parent, const QString& caption, const QString& filter, qint64 maxBytes,
                                const QString& refusedTitle, const QString& refusedText) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = FilePicker::openFileName(parent, caption, desktop, filter);
    if (path.isEmpty()) return QString();
    const qint64 size = QFileInfo(path).size();
    // The limit itself still passes: with maxBytes 100, a file of 100 bytes is returned and one of
    // 101 is refused.
    if (size <= maxBytes) return path;
    qDebug() << "upload refused, over" << maxBytes << "bytes:" << path << size;
    JtcMessageBox::showMessage(refusedTitle, refusedText, JtcMessageBox::FirstButton,
                               QCoreApplication::translate("JtcMessageBox", "OK"),
                               QCoreApplication::translate("JtcMessageBox", "Cancel"));
    return QString();
}

void LibraryUpload::reset() {
    m_filePath.clear();
    m_fileName.clear();
    m_fileUrl.clear();
    m_progressText.clear();
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
}

void LibraryUpload::follow(const QString& path) {
    m_filePath = path;
    setFileName(path);
    m_fileUrl.clear();
    m_progressText.clear();
    m_bar->setValue(0);
}

void LibraryUpload::setFileName(const QString& path) {
    const QFileInfo file(path);
    // A 0-byte file still gets a range a finished upload can fill.
    m_bar->setRange(0, int(qMax<qint64>(file.size(), 1)));
    // completeBaseName() drops only the last extension, so "a.tar.gz" is put together again from
    // "a.tar" and "gz".
    m_fileName = file.completeBaseName() + "." + file.suffix();
}

bool LibraryUpload::complete() const { return !m_fileUrl.isEmpty() && m_progressText == kFull; }

void LibraryUpload::announce() const {
    if (SignalOpBase::IsReceiveLock) {
        OpSendFile::send(m_fileName, m_fileUrl, int(QFileInfo(m_filePath).size()));
    } else {
        qDebug() << "no classroom open: the upload of" << m_fileName << "is not announced to a room";
    }
}

void LibraryUpload::onProgress(const QString& filename, qlonglong sended, qlonglong total) {
    // After reset() the path is empty, and the second test keeps a report with an empty filename
    // from matching it. A total of 0 would divide by zero below.
    if (filename != m_filePath || m_filePath.isEmpty() || total <= 0) return;
    // The bar's maximum is the size read in setFileName(), not the reported total, so a larger
    // count is capped to it.
    m_bar->setValue(int(qMin<qlonglong>(sended, m_bar->maximum())));
    // The division rounds down: 999 of 1000 bytes gives "99%", so "100%" appears only once sended
    // has reached total.
    m_progressText = QString("%1%").arg(sended * 100 / total);
    qDebug() << m_what << "upload" << sended << m_progressText;
}

void LibraryUpload::onFinished(const QString& filename, const QString& url) {
    if (filename != m_filePath || m_filePath.isEmpty()) return;
    // An empty url is stored as well, which keeps complete() false, and the bar then stays where
    // it was.
    m_fileUrl = url;
    qDebug() << m_what << "uploaded to" << url;
    if (url.isEmpty()) return;
    // The store has the whole file, whatever the last progress report said.
    m_bar->setValue(m_bar->maximum());
    m_progressText = kFull;
}
