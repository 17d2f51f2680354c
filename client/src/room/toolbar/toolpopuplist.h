#pragma once

#include <QListWidget>
#include <QMap>
#include <QVariant>

// What the popup's three choosers share: a static icon-mode list without scroll bars, and selecting or
// reading a row by the value it keeps.
namespace toolpopuplist {

// Rows of the width and font-size lists: plain, hovered green, selected grey.
inline const char* const kRowListStyle =
    "QListWidget{background:transparent; border: 0px; outline:0px; padding-left: 2px; padding-top: 1px;}"
    "QListWidget::item{border: 0px;}"
    "QListWidget::item:hover{background: #23dd76;}"
    "QListWidget::item:selected{border: 1px solid #a0a0a0; background: #bbbbbb;}";

// Squares of the colour grid: a light frame, darker when hovered, black when selected.
inline const char* const kColorListStyle =
    "QListWidget{background:transparent; border: 0px; outline:0px;}"
    "QListWidget::item{border: 1px solid #e1e3ea;}"
    "QListWidget::item:hover{border: 1px solid #626671;}"
    "QListWidget::item:selected{border: 1px solid #000000;}";

inline void setUp(QListWidget* list, int spacing, const char* style) {
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSpacing(spacing);
    list->setStyleSheet(QString::fromLatin1(style));
}

// Selects the row of `key` alone; a key without a row leaves the selection as it is.
template <typename Key>
void select(QListWidget* list, const QMap<Key, QListWidgetItem*>& rows, const Key& key) {
    QListWidgetItem* item = rows.value(key);
    if (item) list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

// The `role` data of the first selected row, or `fallback` when none is selected.
inline QVariant selectedValue(const QListWidget* list, int role, const QVariant& fallback) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? fallback : selected.first()->data(role);
}

}  // namespace toolpopuplist
