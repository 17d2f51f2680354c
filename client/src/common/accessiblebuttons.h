#pragma once

// Qt's accessible interface for a checkable push button offers one action, "Toggle", which flips the
// state without a click. Our bars and strips act on the click (a view switch, the lock, a page
// turn), so for a screen reader's user those buttons changed their look and did nothing. Installed
// once per application, before the first accessible query, this makes both actions of a push button
// press it as the mouse does.
namespace AccessibleButtons {
void install();
}
