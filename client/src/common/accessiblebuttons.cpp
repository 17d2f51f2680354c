#include "common/accessiblebuttons.h"

#include <QAccessibleWidget>
#include <QPushButton>

namespace {

class PressedPushButton : public QAccessibleWidget {
public:
    explicit PressedPushButton(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override {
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
        if (kind == QAccessible::Name && text.isEmpty()) text = button()->text().remove('&');
        return text;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) return;
        // Posted as Qt's own press is: a click that opens a modal dialog must not hold up the reader's
        // call.
        if (name == toggleAction() || name == pressAction())
            button()->animateClick();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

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
    QAccessible::installFactory(pressedPushButtons);
}
