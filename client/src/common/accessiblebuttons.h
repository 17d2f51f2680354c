#pragma once

// Qt's accessible interface for a checkable push button offers one action, "Toggle", which flips the
// state without a click. Our bars and strips act on the click (a view switch, the lock, a page
// turn), so for a screen reader's user those buttons changed their look and did nothing. Installed
// once per application, before the first accessible query, this makes both actions of a push button
// press it as the mouse does. A button that shows only an icon is named by its tooltip. The same call
// installs the item views' interface (common/accessibleitemviews.h).

#include <QAccessible>

class QWidget;

namespace AccessibleButtons {
void install();
// A widget that acts on a click but is no button (a grid cell, a page thumbnail): a reader finds it
// in `role`, named by its accessible name, else a named widget inside or its first label's text,
// selected while its "selected" property is true, and its action clicks its middle as the mouse does.
void markClickable(QWidget* widget, QAccessible::Role role);
}  // namespace AccessibleButtons
