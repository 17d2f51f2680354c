#include "room/ppt/documentviewmodel.h"

#include <QDebug>

#include "room/ppt/documentmanager.h"
#include "wapper/apiwrapper.h"
#include "wapper/opdocpage.h"

namespace {

// The page-record operation's remote-call type.
const qint64 kDocPageType = 103;

}  // namespace

DocumentViewModel* DocumentViewModel::instance() {
    // Lives until the process ends, like the document list it listens to.
    static DocumentViewModel* const model = new DocumentViewModel;
    return model;
}

DocumentViewModel::DocumentViewModel(QObject* parent) : QObject(parent) {
    DocumentManager* list = DocumentManager::instance();
    connect(list, &DocumentManager::docAdded, this, [this](const QString& docId) { add(docId, listRecord(docId)); });
    connect(list, &DocumentManager::thumbReady, this, [this](const QString& docId, const QStringList& thumbList) {
        const QVariantMap record = listRecord(docId);
        qDebug() << "page images ready" << record << thumbList;
        add(docId, record);
    });
    // The room's sender check lets only teachers' page records through. A received record is not
    // sent on: with two teachers in a room each would send the other's back, without end.
    connect(OpDocPage::instance(kDocPageType), &OpDocPage::pageChanged, this, [this](const QVariantMap& data) {
        qDebug() << "page record received" << data;
        store(data.value("docId").toString(), data);
    });
}

QVariantMap DocumentViewModel::listRecord(const QString& docId) {
    DocumentManager* list = DocumentManager::instance();
    return {{"docId", docId},
            {"h5Url", list->getPageUrl(docId, 0)},
            {"title", list->getDocTitle(docId)},
            {"thumbUrls", list->getThumbUrls(docId).join('|')}};
}

void DocumentViewModel::add(QString id, QVariantMap data) {
    store(id, data);
    if (ApiWrapper::instance()->isLoginAsTeacher()) OpDocPage::sendPageInfo(data);
}

void DocumentViewModel::store(const QString& id, const QVariantMap& data) {
    const bool known = m_records.contains(id);
    m_records.insert(id, data);
    qDebug() << (known ? "false" : "true") << data;
    emit docAdded(id);
    if (known || (data.contains("page") && data.contains("step"))) emit docChanged(id);
}

void DocumentViewModel::remove(QString id) {
    m_records.remove(id);
    // The room keeps the teacher's position for later joiners: only the teacher withdraws it.
    if (ApiWrapper::instance()->isLoginAsTeacher()) OpDocPage::removePageInfo(id);
}

QString DocumentViewModel::h5Url(const QString& id) const { return m_records.value(id).value("h5Url").toString(); }

QString DocumentViewModel::title(const QString& id) const { return m_records.value(id).value("title").toString(); }

QStringList DocumentViewModel::thumbUrls(const QString& id) const {
    const QString text = m_records.value(id).value("thumbUrls").toString();
    const QStringList urls = text.split('|', Qt::SkipEmptyParts);
    qDebug() << "page images" << text << urls;
    return urls;
}

bool DocumentViewModel::getPageInfo(const QString& id, int& page, int& step) const {
    const QVariantMap record = m_records.value(id);
    if (!record.contains("page") || !record.contains("step")) {
        page = -1;
        step = -1;
        return false;
    }
    page = record.value("page").toInt();
    step = record.value("step").toInt();
    return true;
}
