/*
 * Wraps one checkable button that stands for a recorded address. setUrl() keeps the full address
 * and shows only its file name, and a click emits Play with the full address.
 */
#include "roomlist/replayitem.h"

#include <QPushButton>
#include <QVBoxLayout>

rePlayItem::rePlayItem(QWidget* parent) : QWidget(parent) {
    setObjectName("rePlayItem");
    setWindowTitle("Form");
    setFixedSize(200, 30);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        "#rePlayItem { background-color: black; }"
        "QPushButton { font: 14px \"微软雅黑\"; color: #999999; background: transparent; border: none;"
        " text-align: left; }"
        "QPushButton:checked { color: #394aa9; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(QString::fromUtf8("测试课程20200725101223.flv"), this);
    m_button->setObjectName("pushButton");
    m_button->setMinimumHeight(30);
    m_button->setLayoutDirection(Qt::LeftToRight);
    m_button->setCheckable(true);
    layout->addWidget(m_button);
    QMetaObject::connectSlotsByName(this);
}

// "a/b/c.flv" gives "c.flv". Without a slash lastIndexOf() returns -1, so mid(0) keeps the whole
// text; an address ending in a slash gives an empty name.
QString rePlayItem::fileNameOf(const QString& address) { return address.mid(address.lastIndexOf('/') + 1); }

void rePlayItem::setUrl(QString address) {
    m_url = address;
    m_button->setText(fileNameOf(address));
}

bool rePlayItem::checked() const { return m_button->isChecked(); }

// Changes the look only: QPushButton emits clicked for user clicks, not for setChecked(), so no
// Play follows.
void rePlayItem::setChecked(bool checked) { m_button->setChecked(checked); }

void rePlayItem::on_pushButton_clicked() { emit Play(m_url); }

void rePlayItem::resizeEvent(QResizeEvent*) {}

void rePlayItem::enterEvent(QEvent*) {}

void rePlayItem::leaveEvent(QEvent*) {}
