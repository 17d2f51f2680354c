/*
 * Gathers widgets by date into a scrolling column with one DateListWidget for each date. addWidget
 * finds or makes the group and passes the group's clicks on as signals of this widget. m_groups
 * finds a group by its date, while the layout holds the order on screen, which is the order in
 * which dates were first added.
 */
#include "roomlist/dategroupwidget.h"

#include <QDebug>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "roomlist/datelistwidget.h"

namespace {

const int kGroupSpacing = 21;
// Room for the scroll bar beside the groups.
const int kDateRightMargin = 6;

}  // namespace

DateGroupWidget::DateGroupWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("DateGroupWidget");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName("scrollArea");
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    // A bar that is always there keeps the groups' width the same when the content outgrows the
    // area.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->setStyleSheet("QScrollArea, #scrollAreaWidgetContents { background: #ffffff; }");
    outer->addWidget(m_scrollArea);

    auto* contents = new QWidget(m_scrollArea);
    contents->setObjectName("scrollAreaWidgetContents");
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setContentsMargins(0, 0, kDateRightMargin, 0);
    m_groupLayout = new QVBoxLayout();
    m_groupLayout->setContentsMargins(0, 0, 0, 0);
    m_groupLayout->setSpacing(kGroupSpacing);
    contentsLayout->addLayout(m_groupLayout);
    // Takes the spare height below the groups. New groups go into the inner layout, so they stay
    // above it.
    contentsLayout->addStretch();
    m_scrollArea->setWidget(contents);

    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [bar](int value) { qDebug() << "date groups scrolled to" << value << "of" << bar->maximum(); });
}

void DateGroupWidget::addWidget(const QDate& date, QWidget* widget, const QSize& size) {
    // value() returns null for an unknown date and inserts nothing, so the map grows only through
    // the insert below.
    DateListWidget* group = m_groups.value(date);
    if (!group) {
        group = new DateListWidget(date, this);
        m_groupLayout->addWidget(group);
        m_groups.insert(date, group);
        connect(group, &DateListWidget::clicked, this, &DateGroupWidget::clicked);
        connect(group, &DateListWidget::doubleClicked, this, &DateGroupWidget::doubleClicked);
    }
    group->addWidget(widget, size);
}

void DateGroupWidget::setExpand(const QDate& date, bool expand) {
    // A date without a group is ignored.
    if (DateListWidget* group = m_groups.value(date)) group->setExpand(expand);
}

// Walks the layout, not the map, to report the order on screen: 5 May added before 3 May is listed
// first. Each date is found by searching the map for the group.
QList<QDate> DateGroupWidget::dates() const {
    QList<QDate> out;
    for (int i = 0; i < m_groupLayout->count(); ++i) {
        auto* group = qobject_cast<DateListWidget*>(m_groupLayout->itemAt(i)->widget());
        if (group) out.append(m_groups.key(group));
    }
    return out;
}

void DateGroupWidget::clear() {
    // A deleted widget leaves its layout by itself, but the map keeps the pointer; without the
    // clear() below, addWidget would use a deleted group.
    for (DateListWidget* group : qAsConst(m_groups)) delete group;
    m_groups.clear();
}
