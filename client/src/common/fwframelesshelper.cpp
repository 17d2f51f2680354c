/*
 * Moves and resizes frameless widgets by watching their mouse events. The helper's event filter
 * looks up the state object of the watched widget and passes the event on; a press fixes whether
 * the drag resizes or moves, later moves apply it, and the release ends it. Without a pressed
 * button, moves only change the cursor. With a rubber band in use, the drag shifts the band and
 * the widget takes its geometry at release. Registration changes the window flags, and
 * unregistering restores them.
 */
#include "common/fwframelesshelper.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

#include "common/fwframelesshelper_p.h"

namespace {
constexpr int kDefaultBorderWidth = 5;
}  // namespace

int FwCursorPosCalculator::mBorderWidth = kDefaultBorderWidth;

// ---------------------------------------------------------------------------------------------
// FwCursorPosCalculator

void FwCursorPosCalculator::reset() {
    mIsOnEdges = false;
    mIsOnLeftEdge = false;
    mIsOnRightEdge = false;
    mIsOnTopEdge = false;
    mIsOnBottomEdge = false;
    mIsOnTopLeftEdge = false;
    mIsOnBottomLeftEdge = false;
    mIsOnTopRightEdge = false;
    mIsOnBottomRightEdge = false;
}

// The side bands include both ends, and a corner is where two of them overlap. For a frame with
// left 100 and width 200 and a band of 5, the left zone is x 100 to 105 and the right zone 295 to
// 300. The position and the frame must be in the same coordinates.
void FwCursorPosCalculator::recalculate(const QPoint& pos, const QRect& frame) {
    const int x = pos.x();
    const int y = pos.y();
    const int b = mBorderWidth;
    const int left = frame.left();
    const int top = frame.top();
    // right()/bottom() are the last pixel; the bands reach one pixel beyond the frame.
    const int right = frame.right() + 1;
    const int bottom = frame.bottom() + 1;

    mIsOnLeftEdge = x >= left && x <= left + b;
    mIsOnRightEdge = x >= right - b && x <= right;
    mIsOnTopEdge = y >= top && y <= top + b;
    mIsOnBottomEdge = y >= bottom - b && y <= bottom;

    mIsOnTopLeftEdge = mIsOnTopEdge && mIsOnLeftEdge;
    mIsOnBottomLeftEdge = mIsOnBottomEdge && mIsOnLeftEdge;
    mIsOnTopRightEdge = mIsOnTopEdge && mIsOnRightEdge;
    mIsOnBottomRightEdge = mIsOnBottomEdge && mIsOnRightEdge;

    mIsOnEdges = mIsOnLeftEdge || mIsOnRightEdge || mIsOnTopEdge || mIsOnBottomEdge;
}

// ---------------------------------------------------------------------------------------------
// FwWidgetData

FwWidgetData::FwWidgetData(FwFramelessHelperImpl* impl, QWidget* widget) : d(impl), mWidget(widget) {
    // Kept from before the change, so that the destructor can give the widget its own flags back.
    mWindowFlags = mWidget->windowFlags();
    // isHidden, not isVisible: a child of a window not shown yet is not hidden and must stay so.
    const bool wasHidden = mWidget->isHidden();
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // over the edges.
    mWidget->setMouseTracking(true);
    mWidget->setWindowFlags(mWindowFlags | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint);
    mWidget->setAttribute(Qt::WA_Hover, true);
    // The switches may have been turned on before this widget was registered.
    updateRubberBandStatus();
    // Changing the flags hides the widget.
    mWidget->setVisible(!wasHidden);
}

FwWidgetData::~FwWidgetData() {
    // Null after forgetWidget, when the widget is already being destroyed and must not be called.
    if (mWidget) {
        // Restoring the flags hides the widget too, so its state is read first and put back
        // afterwards.
        const bool wasHidden = mWidget->isHidden();
        mWidget->setMouseTracking(false);
        mWidget->setWindowFlags(mWindowFlags);
        mWidget->setAttribute(Qt::WA_Hover, false);
        mWidget->setVisible(!wasHidden);
    }
    // The band has no parent, so nobody else deletes it.
    delete mRubberBand;
}

// Brings the band in line with the switches: one band serves both moving and resizing and goes
// only when both are off. Calling it again changes nothing.
void FwWidgetData::updateRubberBandStatus() {
    if (d->mUseRubberBandOnMove || d->mUseRubberBandOnResize) {
        if (!mRubberBand) {
            mRubberBand = new QRubberBand(QRubberBand::Rectangle);
            // No frame of its own, so its frame geometry and geometry agree when handed to the widget.
            mRubberBand->setWindowFlags(mRubberBand->windowFlags() | Qt::FramelessWindowHint);
        }
    } else {
        delete mRubberBand;
        mRubberBand = nullptr;
    }
}

void FwWidgetData::handleWidgetEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            handleMousePressEvent(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            handleMouseReleaseEvent(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            handleMouseMoveEvent(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::Leave:
            handleLeaveEvent();
            break;
        case QEvent::HoverMove:
            handleHoverMoveEvent(static_cast<QHoverEvent*>(event));
            break;
        default:
            break;
    }
}

// Gives the position in the system frameGeometry uses: the screen for a top-level window, the
// parent for a child widget.
QPoint FwWidgetData::pointerPosition(QMouseEvent* event) const {
    return mIsGlobal ? event->globalPos() : mWidget->mapToParent(event->pos());
}

void FwWidgetData::handleMousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mLeftButtonPressed = true;

    const QRect frame = mWidget->frameGeometry();
    // The zone is fixed here for the whole drag, so a resize keeps its edge wherever the pointer
    // goes.
    mPressedMousePos.recalculate(pointerPosition(event), frame);
    // The offset from the frame's corner to the pointer, which moveWidget subtracts again. With
    // the frame at (100, 50) and a press at (130, 60) it is (30, 10), and a pointer at (200, 100)
    // puts the frame at (170, 90). For a child widget the offset also contains the parent's screen
    // origin, so the subtraction gives parent coordinates.
    mDragPos = event->globalPos() - frame.topLeft();

    const bool onEdges = mPressedMousePos.mIsOnEdges;
    if (mRubberBand && ((onEdges && d->mUseRubberBandOnResize) || (!onEdges && d->mUseRubberBandOnMove))) {
        // The band starts on the frame because the release applies its geometry even if no move
        // came between.
        mRubberBand->setGeometry(frame);
        mRubberBand->show();
    }
}

void FwWidgetData::handleMouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mLeftButtonPressed = false;
    mPressedMousePos.reset();
    // A visible band means the drag was drawn with it, and the widget itself has not followed yet.
    if (mRubberBand && mRubberBand->isVisible()) {
        mRubberBand->hide();
        mWidget->setGeometry(mRubberBand->geometry());
    }
}

void FwWidgetData::handleMouseMoveEvent(QMouseEvent* event) {
    if (mLeftButtonPressed) {
        // A press on an edge resizes only while resizing is allowed; otherwise it moves the widget
        // like a press inside.
        if (d->mWidgetResizable && mPressedMousePos.mIsOnEdges)
            resizeWidget(pointerPosition(event));
        else if (d->mWidgetMovable)
            moveWidget(event->globalPos());
    } else if (d->mWidgetResizable) {
        updateCursorShape(pointerPosition(event));
    }
}

void FwWidgetData::handleLeaveEvent() {
    // During a drag the pointer may leave the widget, and the resize cursor has to stay.
    if (!mLeftButtonPressed) mWidget->unsetCursor();
}

void FwWidgetData::handleHoverMoveEvent(QHoverEvent* event) {
    if (!d->mWidgetResizable) return;
    // A hover position is relative to the widget and needs the same conversion as in
    // pointerPosition.
    const QPoint pos = mIsGlobal ? mWidget->mapToGlobal(event->pos()) : mWidget->mapToParent(event->pos());
    updateCursorShape(pos);
}

// Shows the resize cursor for the zone under the pointer. mCursorShapeChanged records that a
// cursor was set here, so that away from the edges a cursor the widget got elsewhere is not
// removed.
void FwWidgetData::updateCursorShape(const QPoint& pos) {
    if (mWidget->isFullScreen() || mWidget->isMaximized()) {
        if (mCursorShapeChanged) {
            mWidget->unsetCursor();
            mCursorShapeChanged = false;
        }
        return;
    }

    mMoveMousePos.recalculate(pos, mWidget->frameGeometry());
    // Corners come first, since a point in a corner also counts as lying on both of its sides.
    if (mMoveMousePos.mIsOnTopLeftEdge || mMoveMousePos.mIsOnBottomRightEdge) {
        mWidget->setCursor(Qt::SizeFDiagCursor);
    } else if (mMoveMousePos.mIsOnBottomLeftEdge || mMoveMousePos.mIsOnTopRightEdge) {
        mWidget->setCursor(Qt::SizeBDiagCursor);
    } else if (mMoveMousePos.mIsOnLeftEdge || mMoveMousePos.mIsOnRightEdge) {
        mWidget->setCursor(Qt::SizeHorCursor);
    } else if (mMoveMousePos.mIsOnTopEdge || mMoveMousePos.mIsOnBottomEdge) {
        mWidget->setCursor(Qt::SizeVerCursor);
    } else {
        if (mCursorShapeChanged) {
            mWidget->unsetCursor();
            mCursorShapeChanged = false;
        }
        return;
    }
    mCursorShapeChanged = true;
}

void FwWidgetData::resizeWidget(const QPoint& pos) {
    // Starts from the geometry reached by the previous move, not from the one at the press; with a
    // band in use, that is the band's.
    const QRect origin =
        d->mUseRubberBandOnResize && mRubberBand ? mRubberBand->frameGeometry() : mWidget->frameGeometry();
    int left = origin.left();
    int top = origin.top();
    int right = origin.right();
    int bottom = origin.bottom();
    const int minWidth = mWidget->minimumWidth();
    const int minHeight = mWidget->minimumHeight();

    // Only the pressed sides follow the pointer; the others keep their origin. Corners are tested
    // before sides, as a corner sets the side flags as well.
    if (mPressedMousePos.mIsOnTopLeftEdge) {
        left = pos.x();
        top = pos.y();
    } else if (mPressedMousePos.mIsOnBottomLeftEdge) {
        left = pos.x();
        bottom = pos.y();
    } else if (mPressedMousePos.mIsOnTopRightEdge) {
        right = pos.x();
        top = pos.y();
    } else if (mPressedMousePos.mIsOnBottomRightEdge) {
        right = pos.x();
        bottom = pos.y();
    } else if (mPressedMousePos.mIsOnLeftEdge) {
        left = pos.x();
    } else if (mPressedMousePos.mIsOnRightEdge) {
        right = pos.x();
    } else if (mPressedMousePos.mIsOnTopEdge) {
        top = pos.y();
    } else if (mPressedMousePos.mIsOnBottomEdge) {
        bottom = pos.y();
    }

    // Dragged past the opposite side: wait until the pointer comes back.
    if (bottom < top || right < left) return;

    // Below the minimum, the side that moved goes back to its previous place instead of stopping
    // at the exact minimum. With a minimum width of 200 and a frame from 100 to 349, dragging the
    // right side to 280 leaves 181 pixels, so right returns to 349.
    if (right - left + 1 < minWidth) {
        // An unchanged left means the right side was the one dragged.
        if (left == origin.left())
            right = origin.right();
        else
            left = origin.left();
    }
    if (bottom - top + 1 < minHeight) {
        if (top == origin.top())
            bottom = origin.bottom();
        else
            top = origin.top();
    }

    // Both corner points belong to the rectangle, hence the "+ 1" in the size checks above.
    const QRect result(QPoint(left, top), QPoint(right, bottom));
    if (d->mUseRubberBandOnResize && mRubberBand)
        mRubberBand->setGeometry(result);
    else
        mWidget->setGeometry(result);
}

void FwWidgetData::moveWidget(const QPoint& globalPos) {
    if (d->mUseRubberBandOnMove && mRubberBand)
        mRubberBand->move(globalPos - mDragPos);
    else
        mWidget->move(globalPos - mDragPos);
}

// ---------------------------------------------------------------------------------------------
// FwFramelessHelper

FwFramelessHelper::FwFramelessHelper(QObject* parent) : QObject(parent), d(new FwFramelessHelperImpl) {}

FwFramelessHelper::~FwFramelessHelper() {
    // Widgets destroyed earlier have already left the hash, so the keys here can still be called.
    // Deleting the data restores their flags.
    for (auto it = d->mHashWidgetData.begin(); it != d->mHashWidgetData.end(); ++it) {
        it.key()->removeEventFilter(this);
        delete it.value();
    }
    d->mHashWidgetData.clear();
    delete d;
}

void FwFramelessHelper::activateOn(QWidget* widget) {
    // A second registration would save the already changed flags as the original ones.
    if (!widget || d->mHashWidgetData.contains(widget)) return;
    auto* data = new FwWidgetData(d, widget);
    // The mode is copied at registration, so a later setIsGlobal does not reach this widget,
    // unlike the movable and resizable switches, which are read through d.
    data->setGlobal(d->mIsGlobal);
    d->mHashWidgetData.insert(widget, data);
    widget->installEventFilter(this);
    // A widget destroyed before the helper must not be touched again (the helper is often its child,
    // deleted only after the widget has gone half-way).
    connect(widget, &QObject::destroyed, this, &FwFramelessHelper::onWidgetDestroyed);
}

void FwFramelessHelper::removeFrom(QWidget* widget) {
    // For a widget that is not registered, take returns null and the call does nothing.
    FwWidgetData* data = d->mHashWidgetData.take(widget);
    if (!data) return;
    widget->removeEventFilter(this);
    // Without this, registering the widget again would connect the signal twice.
    disconnect(widget, &QObject::destroyed, this, &FwFramelessHelper::onWidgetDestroyed);
    delete data;
}

void FwFramelessHelper::onWidgetDestroyed(QObject* object) {
    // The pointer serves only as a key here; the widget part of the object may no longer be
    // usable.
    FwWidgetData* data = d->mHashWidgetData.take(static_cast<QWidget*>(object));
    if (!data) return;
    // Must come before the delete, or the destructor would try to restore flags on the dying
    // widget.
    data->forgetWidget();
    delete data;
}

void FwFramelessHelper::setWidgetMovable(bool movable) { d->mWidgetMovable = movable; }

bool FwFramelessHelper::isWidgetMovable() const { return d->mWidgetMovable; }

void FwFramelessHelper::setWidgetResizable(bool resizable) { d->mWidgetResizable = resizable; }

bool FwFramelessHelper::isWidgetResizable() const { return d->mWidgetResizable; }

void FwFramelessHelper::useRubberBandOnMove(bool use) {
    d->mUseRubberBandOnMove = use;
    // Widgets already registered gain or lose their band at once.
    for (FwWidgetData* data : qAsConst(d->mHashWidgetData)) data->updateRubberBandStatus();
}

bool FwFramelessHelper::isUsingRubberBandOnMove() const { return d->mUseRubberBandOnMove; }

void FwFramelessHelper::useRubberBandOnResize(bool use) {
    d->mUseRubberBandOnResize = use;
    for (FwWidgetData* data : qAsConst(d->mHashWidgetData)) data->updateRubberBandStatus();
}

bool FwFramelessHelper::isUsingRubberBandOnResisze() const { return d->mUseRubberBandOnResize; }

void FwFramelessHelper::setIsGlobal(bool global) { d->mIsGlobal = global; }

bool FwFramelessHelper::isGlobal() const { return d->mIsGlobal; }

void FwFramelessHelper::setBorderWidth(int width) {
    // Zero is accepted and still leaves the frame's first column and row as a resize zone.
    if (width >= 0) FwCursorPosCalculator::mBorderWidth = width;
}

int FwFramelessHelper::borderWidth() const { return FwCursorPosCalculator::mBorderWidth; }

bool FwFramelessHelper::eventFilter(QObject* watched, QEvent* event) {
    // Other event types are let through without a lookup in the hash.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Leave:
        case QEvent::HoverMove:
            if (FwWidgetData* data = d->mHashWidgetData.value(static_cast<QWidget*>(watched)))
                data->handleWidgetEvent(event);
            break;
        default:
            break;
    }
    return false;
}
