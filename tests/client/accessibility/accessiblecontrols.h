// What a screen reader finds under a window: every enabled control on view, walked through the
// accessible tree (QAccessible, as the AT-SPI bridge walks it), must have a name and an action.
#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace AccessibleControls {

inline bool isControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::PageTab:
        case QAccessible::Link:
        case QAccessible::ListItem:
        case QAccessible::Cell:
        case QAccessible::MenuItem:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::EditableText:
            return true;
        default:
            return false;
    }
}

inline QString describe(QAccessibleInterface* node) {
    QString where;
    for (QObject* object = node->object(); object; object = object->parent()) {
        const QString name = object->objectName().isEmpty() ? object->metaObject()->className() : object->objectName();
        where = where.isEmpty() ? name : name + '/' + where;
        if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) break;
    }
    return QString("%1 (role 0x%2, \"%3\")")
        .arg(where.isEmpty() ? "a child" : where)
        .arg(int(node->role()), 0, 16)
        .arg(node->text(QAccessible::Name));
}

inline void collect(QAccessibleInterface* node, QStringList& found, int depth) {
    if (!node || !node->isValid() || depth > 40) return;
    const QAccessible::State state = node->state();
    if (state.invisible) return;
    if (isControl(node->role()) && !state.disabled) {
        if (node->text(QAccessible::Name).trimmed().isEmpty()) found << "no name: " + describe(node);
        QAccessibleActionInterface* action = node->actionInterface();
        if (!action || action->actionNames().isEmpty()) found << "no action: " + describe(node);
    }
    for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), found, depth + 1);
}

// The enabled controls on view under `root` without a name or without an action, one line each.
inline QStringList unusable(QWidget* root) {
    QStringList found;
    collect(QAccessible::queryAccessibleInterface(root), found, 0);
    return found;
}

}  // namespace AccessibleControls
