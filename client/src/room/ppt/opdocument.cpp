/*
 * Gets the page images of a remote file by asking ZvApiWrapper to convert it. setRemoteFile()
 * comes before open(), which starts one conversion at a time under a time limit. The answer or the
 * timeout ends it and emits convertFinished(), after which the caller reads result() and pages().
 */
#include "room/ppt/opdocument.h"

#include <QDebug>
#include <QFileInfo>

#include "room/ppt/zvapiwrapper.h"

OpDocument::OpDocument(QObject* parent) : OpDocument(parent, Timings()) {}

OpDocument::OpDocument(QObject* parent, const Timings& timings) : QObject(parent), m_timings(timings) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &OpDocument::onTimeout);
    connect(ZvApiWrapper::instance(), &ZvApiWrapper::documentCovertResult, this, &OpDocument::onDocumentCovertResult);
}

// Text without a dot gives an empty suffix and so type 0; "Plan.v2.PPTX" gives "pptx", type 1.
QString OpDocument::suffixOf(const QString& text) {
    const int dot = text.lastIndexOf('.');
    return dot < 0 ? QString() : text.mid(dot + 1).toLower();
}

void OpDocument::setLocalFile(const QString& path) {
    m_localPath = path;
    // Only the last suffix goes: "plan.v2.pdf" is named "plan.v2".
    m_name = QFileInfo(path).completeBaseName();
    m_suffix = suffixOf(path);
}

void OpDocument::setRemoteFile(const QString& name, const QString& url) {
    m_remoteUrl = url;
    m_name = name;
    m_suffix = suffixOf(url);
}

int OpDocument::type() const {
    if (m_suffix == "ppt" || m_suffix == "pptx") return 1;
    if (m_suffix == "doc" || m_suffix == "docx") return 2;
    if (m_suffix == "xls" || m_suffix == "xlsx") return 3;
    if (m_suffix == "pdf") return 4;
    static const QStringList pictures{"jpg", "png", "jpeg", "bmp", "tiff"};
    if (pictures.contains(m_suffix)) return 5;
    return 0;
}

bool OpDocument::open() {
    if (m_busy) return false;
    if (m_remoteUrl.isEmpty()) {
        qDebug() << "no file url";
        return false;
    }
    if (!m_pages.isEmpty()) return true;
    // Set before the request, because an answer arriving within the call would be dropped without
    // it.
    m_busy = true;
    m_limit.start(m_timings.convertLimitMs);
    ZvApiWrapper::instance()->convertDocument(m_remoteUrl, m_name, type());
    return false;
}

// The facade is shared, so an answer for another address is dropped here, as is one that comes
// after the timeout.
void OpDocument::onDocumentCovertResult(bool isOk, QString fileUrl, QString name, QStringList list, QString error) {
    Q_UNUSED(name)
    if (!m_busy || fileUrl != m_remoteUrl) return;
    if (!isOk) qDebug() << "document conversion failed:" << fileUrl << error;
    m_limit.stop();
    m_busy = false;
    m_result = isOk;
    // A failure leaves the list empty, so the next open() converts again.
    m_pages = isOk ? list : QStringList();
    emit convertFinished();
}

void OpDocument::onTimeout() {
    qWarning() << "document conversion not answered in time:" << m_remoteUrl;
    m_busy = false;
    m_result = false;
    emit convertFinished();
}
