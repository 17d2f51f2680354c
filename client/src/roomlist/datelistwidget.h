#pragma once

#include <QDate>
#include <QMap>
#include <QSize>
#include <QWidget>

class QListWidgetItem;

namespace Ui {
class DateListWidget;
}

// One collapsible date group of the lessons list: a header button showing the date and the rows of
// that date below it. The group fits its own height (and its list's) to the rows, so the list never
// scrolls and the scroll area around the groups scrolls instead.
class DateListWidget : public QWidget {
    Q_OBJECT
public:
    explicit DateListWidget(const QDate& date, QWidget* parent = nullptr);
    ~DateListWidget() override;

    void setExpand(bool expand);
    // Appends a row showing `w` (the list takes it over). A valid, non-null `size` is the row's size hint
    // and refits the heights, assuming every row is as high as this one.
    void addWidget(QWidget* w, const QSize& size);

signals:
    void clicked(QWidget* w);
    void doubleClicked(QWidget* w);

public slots:
    void onClicked(QListWidgetItem* item);
    void onDoubleClicked(QListWidgetItem* item);
    void onToggled(bool flag);

private:
    Ui::DateListWidget* ui;
    QMap<QListWidgetItem*, QWidget*> m_rows;
};
