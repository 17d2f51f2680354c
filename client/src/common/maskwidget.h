#pragma once

#include <QPointer>
#include <QWidget>

// The half-transparent black cover laid over a window while a modal dialog runs over it.
// At most one exists in the process: maskCreate, run the dialog, maskRemove.
class MaskWidget : public QWidget {
    Q_OBJECT

public:
    explicit MaskWidget(QWidget* parent = nullptr);

    // Covers the first visible top-level window that is neither a tool window nor a sub-window.
    static void maskCreate();
    // Covers the given window (replacing any current mask).
    static void maskCreate(QWidget* window);
    static void maskRemove();

    // The current mask, or null (also after its window has been destroyed).
    static MaskWidget* currentMask() { return maskWidget; }

private:
    // Cleared by Qt when the mask dies with its window.
    static QPointer<MaskWidget> maskWidget;
};
