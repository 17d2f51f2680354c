#include "room/notbuiltpages.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

H5BoardWidget::H5BoardWidget(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The whiteboard"));
    setPageId("whiteBoard", this);
}

DocumentWidgetView::DocumentWidgetView(const QString& docId, QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The document page"));
    setPageId(docId, this);
}

RecorderBar::RecorderBar(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The recording bar"));
    adjustSize();
    hide();
}
