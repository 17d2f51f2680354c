/*
 * Maps clicks on registered buttons to actions on the window that holds the bar. A click goes from
 * the button group to onButtonClicked, which first asks buttonFilter, then acts on the window,
 * then emits buttonClicked. The labels are optional: until they are added, the calls that would
 * change them leave them out.
 */
#include "widgets/basetitlebar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>

BaseTitleBar::BaseTitleBar(QWidget* parent) : QWidget(parent), m_buttonGroup(new QButtonGroup(this)) {
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &BaseTitleBar::onButtonClicked);
}

void BaseTitleBar::addTitleLabel(QLabel* label) { m_titleLabel = label; }

void BaseTitleBar::addIconLabel(QLabel* label) { m_iconLabel = label; }

void BaseTitleBar::setTitle(const QString& title) {
    if (m_titleLabel) m_titleLabel->setText(title);
    if (QWidget* w = window()) w->setWindowTitle(title);
}

void BaseTitleBar::setIcon(const QPixmap& icon) {
    if (!m_iconLabel) return;
    m_iconLabel->setFixedSize(icon.size());
    m_iconLabel->setPixmap(icon);
}

void BaseTitleBar::setIconVisible(bool visible) {
    if (m_iconLabel) m_iconLabel->setVisible(visible);
}

void BaseTitleBar::addButton(QAbstractButton* button, int id) {
    m_buttonGroup->addButton(button, id);
    // Icon buttons: a screen reader names each by its window action.
    static const char* const kNames[] = {"关闭", "最小化", "最大化", "还原"};
    // kNames is indexed by id, so its order has to follow ButtonId: id 2 gives 最大化. Other ids, and
    // buttons that already have a name, are left alone.
    if (button->accessibleName().isEmpty() && id >= CloseButton && id <= RestoreButton)
        button->setAccessibleName(QString::fromUtf8(kNames[id]));
}

QAbstractButton* BaseTitleBar::button(int id) const { return m_buttonGroup->button(id); }

void BaseTitleBar::setButtonVisible(int id, bool visible) {
    if (QAbstractButton* b = button(id)) b->setVisible(visible);
}

void BaseTitleBar::onButtonClicked(int id) {
    QWidget* w = window();
    if (!w) return;
    if (buttonFilter(w, id)) return;

    switch (id) {
        case CloseButton:
            w->close();
            // Emitted whatever close() returned, so it also comes when the window ignored the
            // close event.
            emit closeWidget();
            break;
        case MinimizeButton:
            w->showMinimized();
            break;
        case MaximizeButton:
            w->showMaximized();
            break;
        case RestoreButton:
            w->showNormal();
            break;
        // An id outside ButtonId, such as 4, does nothing to the window but still reaches
        // buttonClicked.
        default:
            break;
    }
    emit buttonClicked(id);
}

bool BaseTitleBar::buttonFilter(QWidget* window, int id) {
    Q_UNUSED(window);
    Q_UNUSED(id);
    return false;
}

// A direct QWidget subclass shows a style sheet's background and border only if its paintEvent
// draws PE_Widget itself.
void BaseTitleBar::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
