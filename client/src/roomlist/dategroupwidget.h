#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QSize>
#include <QWidget>

class DateListWidget;
class QScrollArea;
class QVBoxLayout;

// The scrolling list of the lesson pages: one collapsible group per date, created by the first row of its date and
// shown in the order the dates first arrive. The null date is a group like any other, drawn without a header. Groups
// belong to this widget, rows to their groups.
class DateGroupWidget : public QWidget {
    Q_OBJECT
public:
    explicit DateGroupWidget(QWidget* parent = nullptr);

    // Adds `widget` as a row of the group of `date`, with `size` as its size hint.
    void addWidget(const QDate& date, QWidget* widget, const QSize& size);
    // Folds or unfolds the group of `date`; a date without rows has no group and nothing happens.
    void setExpand(const QDate& date, bool expand);

    // The dates of the groups, top to bottom.
    QList<QDate> dates() const;
    DateListWidget* group(const QDate& date) const { return m_groups.value(date); }

public slots:
    // Deletes every group with its rows.
    void clear();

signals:
    void clicked(QWidget* row);
    void doubleClicked(QWidget* row);

private:
    QScrollArea* m_scrollArea;
    QVBoxLayout* m_groupLayout;
    QMap<QDate, DateListWidget*> m_groups;
};
