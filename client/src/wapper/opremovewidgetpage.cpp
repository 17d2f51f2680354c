/*
 * Carries a page id in a one-field payload and hands it on through pageRemoveRequest; a payload
 * without pageId gives an empty id.
 */
#include "wapper/opremovewidgetpage.h"

#include <QDebug>

OpRemoveWidgetPage* OpRemoveWidgetPage::instance(qint64 type) {
    static OpRemoveWidgetPage* const op = new OpRemoveWidgetPage(type);
    return op;
}

void OpRemoveWidgetPage::removePage(const QString& pageId) { instance()->sendRpcData({{"pageId", pageId}}); }

void OpRemoveWidgetPage::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    emit pageRemoveRequest(data.value("pageId").toString());
}
