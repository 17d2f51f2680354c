/*
 * Shows the open pages as a column of PptName rows and keeps the fixed height in step with their
 * number. setData() replaces the rows, while deleteListItem() takes one out, after a row's close
 * for example, and reports its page. Either change ends with sig_setPos, sent once the height is
 * final.
 */
#include "room/ppt/pptlist.h"

#include <QPainter>
#include <QStyleOption>

#include "room/ppt/pptname.h"
#include "ui_pptlist.h"

PptList::PptList(QWidget* parent) : QWidget(parent), ui(new Ui_PptList) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kEmptyHeight);
}

PptList::~PptList() { delete ui; }

void PptList::setData(const QList<MediaInfo>& list) {
    deleteAllitemsOfLayout(ui->verticalLayout);
    for (const MediaInfo& record : list) {
        auto* row = new PptName;
        row->setName(record.getTitle(), record.getWidget(), record.getId());
        // Three rows make 20 + 3 x 26 = 98 px; taking one out leaves 72.
        setFixedHeight(height() + kRowHeight);
        ui->verticalLayout->addWidget(row);
        connect(row, &PptName::closewidget, this, &PptList::onclosewidget);
        connect(row, &PptName::showwidget, this, &PptList::sig_showPPt);
    }
    emit sig_setPos();
}

QList<PptName*> PptList::rows() const {
    QList<PptName*> found;
    for (int i = 0; i < ui->verticalLayout->count(); ++i) {
        if (auto* row = qobject_cast<PptName*>(ui->verticalLayout->itemAt(i)->widget())) found << row;
    }
    return found;
}

void PptList::deleteListItem(QWidget* page) {
    for (PptName* row : rows()) {
        if (row->getBindWidget() != page) continue;
        takeOut(row);
        // Sent only for a single row taken out; setData() drops its old rows without reporting
        // their pages.
        emit sig_RemoveData(page);
        emit sig_setPos();
        return;
    }
}

void PptList::deleteAllitemsOfLayout(QVBoxLayout* layout) {
    // takeOut() removes the row's item, so index 0 holds the next one until the layout is empty.
    // An item without a widget never added to the height and is deleted directly.
    while (QLayoutItem* item = layout->itemAt(0)) {
        if (QWidget* row = item->widget()) {
            takeOut(row);
        } else {
            delete layout->takeAt(0);
        }
    }
}

void PptList::takeOut(QWidget* row) {
    // Losing its parent hides the row at once, although its deletion waits for the event loop.
    row->setParent(nullptr);
    ui->verticalLayout->removeWidget(row);
    setFixedHeight(height() - kRowHeight);
    row->deleteLater();
}

void PptList::onclosewidget(QWidget* id) { deleteListItem(id); }

void PptList::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
