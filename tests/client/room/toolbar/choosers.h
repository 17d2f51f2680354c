#pragma once

// Reading and clicking the rows of the drawing popup's choosers, as a user sees them.
#include <QListWidget>
#include <QtTest>

inline QListWidget* listOf(QWidget* chooser) { return chooser->findChild<QListWidget*>("listWidget"); }

// The rows selected in a chooser's list.
inline QList<int> selectedRows(QWidget* chooser) {
    QListWidget* list = listOf(chooser);
    QList<int> rows;
    for (QListWidgetItem* item : list->selectedItems()) rows << list->row(item);
    return rows;
}

inline void clickRow(QWidget* chooser, int row) {
    QListWidget* list = listOf(chooser);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}
