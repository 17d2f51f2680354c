/*
 * Builds the width rows from 1 to kWidths and keeps the chosen one as the list's selection.
 * setPenWidth finds a row through m_items, and getPenWidth reads the width stored on the selected
 * item.
 */
#include "room/toolbar/covtoolpopuppen.h"

#include "room/toolbar/covpenitem.h"
#include "room/toolbar/toolpopuplist.h"
#include "ui_covtoolpopuppen.h"

namespace {
constexpr int kWidths = 4;
constexpr int kDefaultWidth = 1;
}  // namespace

COvToolPopupPen::COvToolPopupPen(QWidget* parent) : QWidget(parent), ui(new Ui_COvToolPopupPen) {
    ui->setupUi(this);
    toolpopuplist::setUp(ui->listWidget, 1, toolpopuplist::kRowListStyle);
    creatItem();
    // itemClicked comes from the mouse, not from a selection made in code, so loading a width does
    // not report back as a choice.
    connect(ui->listWidget, &QListWidget::itemClicked, this, &COvToolPopupPen::onItemClicked);
}

COvToolPopupPen::~COvToolPopupPen() { delete ui; }

void COvToolPopupPen::creatItem() {
    for (int width = 1; width <= kWidths; ++width) {
        auto* row = new COvPenItem;
        // The width is both number and thickness: row 3 shows a 3 beside a 3-pixel bar.
        row->setItemInfo(width, width);
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, width);
        item->setSizeHint(QSize(94, 18));
        ui->listWidget->addItem(item);
        ui->listWidget->setItemWidget(item, row);
        m_items.insert(width, item);
    }
}

void COvToolPopupPen::setPenWidth(int width) { toolpopuplist::select(ui->listWidget, m_items, width); }

int COvToolPopupPen::getPenWidth() const {
    return toolpopuplist::selectedValue(ui->listWidget, Qt::UserRole, kDefaultWidth).toInt();
}

void COvToolPopupPen::onItemClicked(QListWidgetItem*) { emit clicked(); }
