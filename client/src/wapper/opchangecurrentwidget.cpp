/*
 * Tells the peer which page to show and emits the page the peer asks for. Page ids are translated
 * to wire names on sending and back on arrival, through two tables that are deliberately not exact
 * inverses.
 */
#include "wapper/opchangecurrentwidget.h"

#include <QDebug>

OpChangeCurrentWidget* OpChangeCurrentWidget::instance(qint64 type) {
    // The type is fixed by the first call; changeTo relies on an earlier call having passed the
    // real one.
    static OpChangeCurrentWidget* const op = new OpChangeCurrentWidget(type);
    return op;
}

QString OpChangeCurrentWidget::toWireName(const QString& pageId) {
    static const QHash<QString, QString> names = {{"view3", "TeacherTablet"},
                                                  {"view0", "StudentHead"},
                                                  {"view2", "TeacherHead"},
                                                  {"view1", "StudentTablet"},
                                                  {"whiteBoard", "DrawBoard"}};
    // An id without an entry is sent unchanged, and fromWireName likewise passes unknown names
    // through.
    return names.value(pageId, pageId);
}

QString OpChangeCurrentWidget::fromWireName(const QString& wireName) {
    // The student's head arrives in the teacher's head view: the receiver shows its peer there.
    static const QHash<QString, QString> ids = {{"TeacherTablet", "view3"},
                                                {"StudentHead", "view2"},
                                                {"TeacherHead", "view2"},
                                                {"StudentTablet", "view1"},
                                                {"DrawBoard", "whiteBoard"}};
    return ids.value(wireName, wireName);
}

void OpChangeCurrentWidget::changeTo(const QString& pageId) {
    qDebug() << "change current widget to" << pageId;
    instance()->sendRpcData({{"pageId", toWireName(pageId)}});
}

void OpChangeCurrentWidget::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    // A message without a pageId still emits, with an empty string.
    emit changeRequest(fromWireName(data.value("pageId").toString()));
}
