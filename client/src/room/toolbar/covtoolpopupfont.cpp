/*
 * Builds the fixed size rows and translates between a pixel size and its row. m_items leads from a
 * size to its row for setFontWidth; the item's data leads back from the selected row for
 * getFontWidth.
 */
#include "room/toolbar/covtoolpopupfont.h"

#include <QLabel>

#include "room/toolbar/toolpopuplist.h"
#include "ui_covtoolpopupfont.h"

namespace {
// The same size the palette first gives a tool, and that of the first row.
constexpr int kDefaultSize = 14;
}  // namespace

COvToolPopupFont::COvToolPopupFont(QWidget* parent) : QWidget(parent), ui(new Ui_COvToolPopupFont) {
    ui->setupUi(this);
    toolpopuplist::setUp(ui->listWidget, 1, toolpopuplist::kRowListStyle);
    creatItem();
    connect(ui->listWidget, &QListWidget::itemClicked, this, &COvToolPopupFont::onItemClicked);
}

COvToolPopupFont::~COvToolPopupFont() { delete ui; }

void COvToolPopupFont::creatItem() {
    // The row names are shown as written, without translation.
    const struct {
        const char* text;
        int size;
    } rows[] = {{"小号字体", 14}, {"中号字体", 24}, {"大号字体", 30}, {"特大字体", 36}};
    for (const auto& row : rows) {
        // Needs no parent here, as setItemWidget hands the label to the list.
        auto* label = new QLabel(QString::fromUtf8(row.text));
        label->setAlignment(Qt::AlignCenter);
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, row.size);
        item->setSizeHint(QSize(94, 18));
        ui->listWidget->addItem(item);
        ui->listWidget->setItemWidget(item, label);
        // Keyed by pixel size, not by row number: 24 finds the second row.
        m_items.insert(row.size, item);
    }
}

void COvToolPopupFont::setFontWidth(int size) { toolpopuplist::select(ui->listWidget, m_items, size); }

int COvToolPopupFont::getFontWidth() const {
    return toolpopuplist::selectedValue(ui->listWidget, Qt::UserRole, kDefaultSize).toInt();
}

void COvToolPopupFont::onItemClicked(QListWidgetItem*) { emit clicked(); }
