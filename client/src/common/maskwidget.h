#pragma once

#include <QPointer>
#include <QWidget>

// The half-transparent black cover laid over a window while a modal dialog runs over it.
// At most one exists in the process: maskCreate, run the dialog, maskRemove.
// It is a child of the window it covers, painted over the window's own picture and following its
// size: a translucent window of its own would need a compositing window manager and shows solid
// black (hiding the whole window) on a desktop without one.
class MaskWidget : public QWidget {
    Q_OBJECT

public:
    explicit MaskWidget(QWidget* parent = nullptr);

    static constexpr qreal kMaskOpacity = 0.5;

    // Covers the first visible top-level window that is neither a tool window nor a sub-window.
    static void maskCreate();
    // Covers the given window (replacing any current mask).
    static void maskCreate(QWidget* window);
    static void maskRemove();

    // The current mask, or null (also after its window has been destroyed).
    static MaskWidget* currentMask() { return maskWidget; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Cleared by Qt when the mask dies with its window.
    static QPointer<MaskWidget> maskWidget;
};
