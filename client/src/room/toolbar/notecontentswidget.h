#pragma once

#include <QWidget>

// The content of the note view's scroll area: the column of blocks.
class NoteContentsWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
