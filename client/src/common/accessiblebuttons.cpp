/*
 * Gives screen readers interfaces for push buttons and for widgets that were marked as clickable.
 * Two factory functions look at an object Qt asks about and either build an interface or return
 * null, which passes the question on to the next factory. Reader actions come back through
 * doAction(), which queues the click on the event loop instead of running it inside the reader's
 * call. The marking travels as a dynamic property, written by markClickable() and read when the
 * interface is made.
 */
#include "common/accessiblebuttons.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "common/accessibleitemviews.h"

namespace {

class PressedPushButton : public QAccessibleWidget {
public:
    explicit PressedPushButton(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override {
        // The role follows the checkable flag at each query, and actionNames() branches on the
        // same flag, so role and offered action agree.
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty()) return text;
        // An icon-only button is named by its tip, as a person sees it named.
        text = button()->text().remove('&');
        return text.isEmpty() ? button()->toolTip() : text;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) return;
        // Posted: a click that opens a modal dialog must not hold up the reader's call. A click each, not
        // Qt's animated one, which swallows a second press that comes within its 100 ms.
        if (name == toggleAction() || name == pressAction()) {
            QPushButton* pressed = button();
            // The button is also the context object, so the queued click is discarded if the
            // button is destroyed first. click() itself does nothing on a button that was disabled
            // in the meantime.
            QMetaObject::invokeMethod(
                pressed, [pressed] { pressed->click(); }, Qt::QueuedConnection);
        } else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast relies on the constructor, which accepts only a QPushButton.
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

const char* const kClickableRole = "zvAccessibleClickRole";

class ClickedWidget : public QAccessibleWidget {
public:
    ClickedWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A widget without the property is not reported as selectable at all, which differs from
        // one whose property is false: that one is selectable but not selected.
        const QVariant selected = widget()->property("selected");
        if (selected.isValid()) {
            state.selectable = true;
            state.selected = selected.toBool();
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty()) return text;
        // The cell's widget that names itself, else the first label with a text.
        for (const QWidget* inside : widget()->findChildren<QWidget*>()) {
            if (!inside->accessibleName().isEmpty()) return inside->accessibleName();
        }
        for (const QLabel* label : widget()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) return label->text();
        }
        return text;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (!widget()->isEnabled()) return;
        // A press and a release in the middle, posted as the platform's are.
        QWidget* target = widget();
        // For a widget of 100 by 40 the middle is (49, 19). The events go straight to this widget,
        // even where a child covers that point.
        const QPoint middle = target->rect().center();
        const QPoint global = target->mapToGlobal(middle);
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, middle, global, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        // The release names the left button as its cause but no button as still held, which is the
        // state after a real release. The event queue owns both events and drops them if the
        // target goes.
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton,
                                                            Qt::NoButton, Qt::NoModifier));
    }
};

QAccessibleInterface* clickedWidgets(const QString&, QObject* object) {
    // Checked before the static_cast below, since Qt asks about objects that are not widgets too.
    if (!object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kClickableRole);
    if (!role.isValid()) return nullptr;
    return new ClickedWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

QAccessibleInterface* pressedPushButtons(const QString&, QObject* object) {
    auto* button = qobject_cast<QPushButton*>(object);
    // A button with a menu keeps Qt's interface, which opens the menu.
    if (!button || button->menu()) return nullptr;
    return new PressedPushButton(button);
}

}  // namespace

void AccessibleButtons::install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Qt asks the factory installed last first, so clickedWidgets comes before the other two and a
    // marked widget gets the marked role even if it is a push button.
    QAccessible::installFactory(pressedPushButtons);
    QAccessible::installFactory(AccessibleItemViews::create);
    QAccessible::installFactory(clickedWidgets);
}

void AccessibleButtons::markClickable(QWidget* widget, QAccessible::Role role) {
    // Mark the widget before a reader first asks about it: Qt keeps the interface it made for an
    // object, so a later mark would not replace it.
    widget->setProperty(kClickableRole, int(role));
}
