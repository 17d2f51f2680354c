/*
 * Drives one date's group from a single piece of state, whether the header button is checked.
 * setExpand changes that state, the button's toggled signal reaches onToggled, and onToggled shows
 * or hides the list and fixes the group's height. Adding rows resizes the list first and then runs
 * onToggled again. Clicks arrive as list items and leave as the widgets they carry, through
 * m_rows.
 */
#include "roomlist/datelistwidget.h"

#include <QListWidgetItem>

#include "common/widgetresources.h"
#include "ui_datelistwidget.h"

DateListWidget::DateListWidget(const QDate& date, QWidget* parent) : QWidget(parent), ui(new Ui::DateListWidget) {
    zvInitWidgetResources();
    ui->setupUi(this);
    ui->listWidget->setContentsMargins(1, 0, 1, 0);
    if (date.isValid()) {
        ui->listWidget->hide();
    } else {
        ui->widgetDate->hide();
    }
    const QString text = date.toString(tr("yyyy/MM/dd"));
    ui->pushButton->setText(text);
    ui->labelDate->setText(text);
    ui->labelDate->hide();

    connect(ui->listWidget, &QListWidget::itemClicked, this, &DateListWidget::onClicked);
    connect(ui->listWidget, &QListWidget::itemDoubleClicked, this, &DateListWidget::onDoubleClicked);
    connect(ui->pushButton, &QPushButton::toggled, this, &DateListWidget::onToggled);

    ui->listWidget->setFixedHeight(0);
    // toggled fires on a change alone, so the button's initial state has to be applied by hand.
    onToggled(ui->pushButton->isChecked());
}

DateListWidget::~DateListWidget() { delete ui; }

void DateListWidget::setExpand(bool expand) { ui->pushButton->setChecked(expand); }

void DateListWidget::addWidget(QWidget* w, const QSize& size) {
    auto* item = new QListWidgetItem;
    // A null or invalid size leaves the heights alone.
    if (size.isValid() && !size.isNull()) {
        item->setSizeHint(size);
        // The new item is not in the list yet, hence the + 1: a third row 60 high with spacing 2
        // gives 3 * 62 + 1 = 187.
        const int rows = ui->listWidget->count() + 1;
        ui->listWidget->setFixedHeight(rows * (size.height() + ui->listWidget->spacing()) + 1);
        onToggled(ui->pushButton->isChecked());
    }
    // The list's accessible rows are its items, not their widgets: each item carries its widget's name.
    item->setData(Qt::AccessibleTextRole, w->accessibleName());
    ui->listWidget->addItem(item);
    // The item must already belong to the list, or it has no index to attach the widget to.
    ui->listWidget->setItemWidget(item, w);
    m_rows.insert(item, w);
}

void DateListWidget::onClicked(QListWidgetItem* item) {
    const auto row = m_rows.constFind(item);
    if (row != m_rows.constEnd()) {
        emit clicked(row.value());
    }
}

void DateListWidget::onDoubleClicked(QListWidgetItem* item) {
    const auto row = m_rows.constFind(item);
    if (row != m_rows.constEnd()) {
        emit doubleClicked(row.value());
    }
}

void DateListWidget::onToggled(bool flag) {
    ui->listWidget->setVisible(flag);
    const int header = ui->widgetDate->height();
    if (flag) {
        setFixedHeight(header + ui->listWidget->height() + layout()->spacing());
    } else {
        setFixedHeight(header);
    }
}
