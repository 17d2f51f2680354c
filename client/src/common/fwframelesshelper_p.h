#pragma once

#include <QHash>
#include <QPoint>
#include <QRect>
#include <Qt>

class QEvent;
class QHoverEvent;
class QMouseEvent;
class QRubberBand;
class QWidget;
class FwWidgetData;

// Which resize zones a point lies in, against a window's frame.
class FwCursorPosCalculator {
public:
    FwCursorPosCalculator() { reset(); }

    void reset();
    void recalculate(const QPoint& pos, const QRect& frame);

    bool mIsOnEdges;
    bool mIsOnLeftEdge;
    bool mIsOnRightEdge;
    bool mIsOnTopEdge;
    bool mIsOnBottomEdge;
    bool mIsOnTopLeftEdge;
    bool mIsOnBottomLeftEdge;
    bool mIsOnTopRightEdge;
    bool mIsOnBottomRightEdge;

    static int mBorderWidth;  // pixels of the resize band, process-wide
};

// The helper's private data: the registered widgets and the switches they read at every event.
class FwFramelessHelperImpl {
public:
    QHash<QWidget*, FwWidgetData*> mHashWidgetData;
    bool mWidgetMovable = true;
    bool mWidgetResizable = true;
    bool mUseRubberBandOnResize = false;
    bool mUseRubberBandOnMove = false;
    bool mIsGlobal = true;
};

// The drag and cursor state of one registered widget.
class FwWidgetData {
public:
    FwWidgetData(FwFramelessHelperImpl* d, QWidget* widget);
    ~FwWidgetData();

    void setGlobal(bool global) { mIsGlobal = global; }
    QWidget* widget() const { return mWidget; }

    void handleWidgetEvent(QEvent* event);
    void updateRubberBandStatus();

    // The widget is being destroyed: drop it without touching it again.
    void forgetWidget() { mWidget = nullptr; }

private:
    void handleMousePressEvent(QMouseEvent* event);
    void handleMouseReleaseEvent(QMouseEvent* event);
    void handleMouseMoveEvent(QMouseEvent* event);
    void handleLeaveEvent();
    void handleHoverMoveEvent(QHoverEvent* event);

    QPoint pointerPosition(QMouseEvent* event) const;
    void updateCursorShape(const QPoint& pos);
    void resizeWidget(const QPoint& pos);
    void moveWidget(const QPoint& globalPos);

    FwFramelessHelperImpl* d;
    QRubberBand* mRubberBand = nullptr;
    bool mLeftButtonPressed = false;
    QWidget* mWidget;
    QPoint mDragPos;
    FwCursorPosCalculator mPressedMousePos;
    FwCursorPosCalculator mMoveMousePos;
    bool mCursorShapeChanged = false;
    Qt::WindowFlags mWindowFlags;
    bool mIsGlobal = true;
};
