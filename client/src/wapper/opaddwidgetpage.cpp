/*
 * Sends page descriptions to the peer and emits received ones as a signal, through one shared
 * instance.
 */
#include "wapper/opaddwidgetpage.h"

#include <QDebug>

OpAddWidgetPage* OpAddWidgetPage::instance(qint64 type) {
    // Only the first call's type counts, so that call must pass the real one before addPage runs
    // with the default.
    static OpAddWidgetPage* const op = new OpAddWidgetPage(type);
    return op;
}

void OpAddWidgetPage::addPage(const QVariantMap& info) { instance()->sendRpcData(info); }

void OpAddWidgetPage::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    emit pageAddRequest(data);
}
