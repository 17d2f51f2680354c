#pragma once

class QWidget;

// The main window, which the lesson pages hide or dim and centre their dialogs on; null while there
// is none.
QWidget* mainWindowWidget();
