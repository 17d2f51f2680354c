/*
 * Turns a request's error into a notice and shows it in a MessageTip that later failures on the
 * same page find again by object name, so that notices do not pile up.
 */
#include "common/requestfailedtip.h"

#include <QWidget>

#include "common/messagetip.h"

namespace {
const char kTipName[] = "requestFailedTip";
// The web API client's text for a failed transfer.
const char kNetworkErrorText[] = "necode";
const char kUnknownErrorText[] = "error";
}  // namespace

QString RequestFailedTip::networkText() { return QString::fromUtf8("网络连接失败，请检查网络后重试"); }

QString RequestFailedTip::textFor(const QString& error) {
    // Both placeholder words are replaced, since they would tell the user nothing.
    if (error.isEmpty() || error == kNetworkErrorText || error == kUnknownErrorText) return networkText();
    return error;
}

void RequestFailedTip::show(QWidget* page, const QString& error) {
    if (page == nullptr) return;
    // Direct children only, so a tip belonging to a page nested in this one is not taken.
    auto* tip = page->findChild<MessageTip*>(kTipName, Qt::FindDirectChildrenOnly);
    if (tip == nullptr) {
        tip = new MessageTip(page);
        tip->setObjectName(kTipName);
    }
    tip->showTextCenterIn(page, textFor(error), kShowMs);
    tip->raise();
}
