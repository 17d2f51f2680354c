/*
 * Translates between the page record's field names and the wire's. Sending stores the result as a
 * snapshot under the record's docId, so removePageInfo needs that same id. Receiving rebuilds the
 * record without its count and emits pageChanged after the base class has had the data.
 */
#include "wapper/opdocpage.h"

#include <QDebug>

OpDocPage* OpDocPage::instance(qint64 type) {
    static OpDocPage* const op = new OpDocPage(type);
    return op;
}

void OpDocPage::sendPageInfo(const QVariantMap& pageInfo) {
    const QString docId = pageInfo.value("docId").toString();
    // Only the text after the last dot becomes the extension: "a.b.pdf" gives "pdf", an id without
    // a dot gives an empty string.
    const int dot = docId.lastIndexOf('.');
    QVariantMap pager;
    pager.insert("slide", pageInfo.value("page"));
    pager.insert("step", pageInfo.value("step"));
    pager.insert("slideCount", pageInfo.value("count"));
    QVariantMap data;
    data.insert("docName", pageInfo.value("title"));
    data.insert("doxExtension", dot < 0 ? QString() : docId.mid(dot + 1));
    data.insert("docUrl", pageInfo.value("docId"));
    data.insert("docToHtml", pageInfo.value("h5Url"));
    // An empty text splits into a list of one empty string, which the join on receipt turns back
    // into an empty text.
    data.insert("docToPic", pageInfo.value("thumbUrls").toString().split('|'));
    data.insert("docPagerEntity", pager);
    instance()->sendRpcShot(docId, data);
}

void OpDocPage::removePageInfo(const QString& docId) { instance()->removeRpcShot(docId); }

void OpDocPage::processRpcData(QVariantMap data) {
    QVariantMap info;
    info.insert("docId", data.value("docUrl"));
    info.insert("h5Url", data.value("docToHtml"));
    info.insert("thumbUrls", data.value("docToPic").toStringList().join('|'));
    info.insert("title", data.value("docName"));
    const QVariantMap pager = data.value("docPagerEntity").toMap();
    info.insert("page", pager.value("slide"));
    info.insert("step", pager.value("step"));
    SignalOpBase::processRpcData(data);
    emit pageChanged(info);
}
