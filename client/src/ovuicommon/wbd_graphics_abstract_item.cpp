/*
 * Keeps a picture in a rectangle m_rect whose place in the scene is carried by the item's
 * position, and turns mouse, hover and key events into moves, resizes and stacking. A press asks
 * needResize for a handle; moves then go either to resizeTo or to the base class followed by
 * autoWelt, and the release calls resetMovePos to bring back an item that left the scene.
 * m_handle, m_resizing and m_pressPos carry one gesture from press to release. Changes of m_rect
 * are announced with prepareGeometryChange so the scene can keep its index right.
 */
#include "ovuicommon/wbd_graphics_abstract_item.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ovuicommon/wbd_graphics_scene.h"

wbd_graphics_abstract_item::wbd_graphics_abstract_item(qreal sceneWidth, qreal sceneHeight, QObject* parent)
    : QObject(parent), m_sceneSize(int(sceneWidth), int(sceneHeight)) {
    // Without this hoverMoveEvent is not delivered and the cursor would not change over the
    // handles.
    setAcceptHoverEvents(true);
    setCacheMode(DeviceCoordinateCache);
}

void wbd_graphics_abstract_item::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!m_pixmap.isNull()) painter->drawPixmap(m_rect.toRect(), m_pixmap);
    if (isSelected()) {
        painter->setPen(QPen(QColor(0, 170, 255), 1));
        painter->drawRect(m_rect);
    }
}

// Picks a start size and centres it. A picture that fits and meets the minimum keeps its size; one
// that fits but is too small grows by its shorter side; one that doesn't fit gets half the scene
// along its longer side. With an 800x600 scene and a 160x110 minimum, 100x50 becomes 220x110, and
// 1000x500 becomes 400x200 at (200, 200).
void wbd_graphics_abstract_item::setSize(QSizeF natural, QSizeF minimum) {
    m_natural = natural.toSize();
    m_minimum = minimum.toSize();
    const int W = m_sceneSize.width(), H = m_sceneSize.height();
    const int w = m_natural.width(), h = m_natural.height();
    const int minW = m_minimum.width(), minH = m_minimum.height();
    QSize size(w, h);
    // An empty side is settled first, because the branches below divide by w or h.
    if (w <= 0 || h <= 0) {
        size = QSize(qMax(w, 0), qMax(h, 0));
    } else if (W >= w && H >= h) {
        if (w >= minW && h >= minH) {
            size = QSize(w, h);
        } else if (h < w) {
            size = QSize(w * minH / h, minH);
        } else {
            size = QSize(minW, h * minW / w);
        }
    } else if (h < w) {
        size = QSize(W / 2, h * (W / 2) / w);
    } else {
        size = QSize(w * (H / 2) / h, H / 2);
    }
    prepareGeometryChange();
    m_rect = QRectF(QPointF(0, 0), QSizeF(size));
    setPos((W - size.width()) * 0.5, (H - size.height()) * 0.5);
}

// Limits the longer side to the room between the item's origin and the scene's far edge, scaling
// the other side along. With a scene height of 600 and the item at y 400, 150x300 becomes 100x200.
void wbd_graphics_abstract_item::resize(QSizeF size) {
    const qreal W = m_sceneSize.width(), H = m_sceneSize.height();
    QSizeF result = size;
    if (size.width() < size.height()) {
        const qreal limit = H - m_rect.y() - pos().y();
        if (result.height() > limit && result.height() > 0)
            result = QSizeF(result.width() * limit / result.height(), limit);
    } else {
        const qreal limit = W - m_rect.x() - pos().x();
        if (result.width() > limit && result.width() > 0)
            result = QSizeF(limit, result.height() * limit / result.width());
    }
    prepareGeometryChange();
    m_rect.setSize(result);
}

void wbd_graphics_abstract_item::setSceneSize(QSizeF size) {
    m_sceneSize = size.toSize();
    setPos(0, 0);
}

// Only the size of rect is taken; its corner is dropped because m_rect starts at the item's
// origin.
void wbd_graphics_abstract_item::setboundingRect(const QRectF& rect) {
    prepareGeometryChange();
    m_rect = QRectF(0, 0, rect.width(), rect.height());
}

// Finds the handle under p, in item coordinates, and leaves it in m_handle, or NoHandle on a miss.
// The first match wins, so on a 200x100 rectangle the point (195, 91), shared by two areas, counts
// as BottomRight.
bool wbd_graphics_abstract_item::needResize(const QPointF& p) {
    m_handle = NoHandle;
    const qreal s = kHandleSize;
    const QRectF r = m_rect;
    const QList<QPair<Handle, QRectF>> areas = {
        {BottomRight, QRectF(r.right() - s, r.bottom() - s, s, s)},
        {Right, QRectF(r.right() - s, r.top() + s, s, r.height() - 2 * s)},
        {TopRight, QRectF(r.right() - s, r.top(), s, s)},
        {Bottom, QRectF(r.left() + s, r.bottom() - s, r.width() - 2 * s, s)},
        {TopLeft, QRectF(r.left(), r.top(), s, s)},
        {Top, QRectF(r.left() + s, r.top(), r.width() - 2 * s, s)},
        {Left, QRectF(r.left(), r.top() + s, s, r.height() - 2 * s)},
        {BottomLeft, QRectF(r.left(), r.bottom() - s, s, s)},
    };
    for (const auto& [handle, area] : areas) {
        if (area.contains(p)) {
            m_handle = handle;
            return true;
        }
    }
    return false;
}

void wbd_graphics_abstract_item::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    // While a resize runs, needResize is skipped, so m_handle keeps the handle that was pressed.
    if (!m_resizing && (!needResize(event->pos()) || !isSelected())) {
        setCursor(Qt::ArrowCursor);
    } else {
        switch (m_handle) {
            case BottomRight:
            case TopLeft:
                setCursor(Qt::SizeFDiagCursor);
                break;
            case Right:
            case Left:
                setCursor(Qt::SizeHorCursor);
                break;
            case TopRight:
            case BottomLeft:
                setCursor(Qt::SizeBDiagCursor);
                break;
            default:
                setCursor(Qt::SizeVerCursor);
                break;
        }
    }
    QGraphicsItem::hoverMoveEvent(event);
}

void wbd_graphics_abstract_item::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (m_locked) {
        // An ignored press goes on to whatever lies beneath the locked item.
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton && needResize(event->pos())) m_resizing = true;
    m_pressPos = pos();
    QGraphicsItem::mousePressEvent(event);
}

// Derives one side from the pointer and the other from the natural proportions. Dragging TopLeft
// of a 200x100 item to (40, 10) gives width 160 and height 80; the bottom stays at 100, so the top
// becomes 20 and the position moves by (40, 20).
void wbd_graphics_abstract_item::resizeTo(const QPointF& p) {
    const QRectF before = m_rect;
    const QPointF beforePos = pos();
    const qreal ratio = m_natural.width() > 0 ? qreal(m_natural.height()) / m_natural.width() : 1;
    QRectF r = m_rect;
    switch (m_handle) {
        case BottomRight:
        case Right:
            r.setWidth(p.x() - r.x());
            r.setHeight(r.width() * ratio);
            break;
        case Bottom:
            r.setHeight(p.y() - r.y());
            r.setWidth(ratio > 0 ? r.height() / ratio : r.width());
            break;
        case TopLeft: {
            const qreal bottom = r.bottom();
            r.setLeft(p.x());
            r.setHeight(r.width() * ratio);
            r.moveBottom(bottom);
            break;
        }
        case Left:
        case BottomLeft:
            r.setLeft(p.x());
            r.setHeight(r.width() * ratio);
            break;
        case Top:
        case TopRight: {
            r.setTop(p.y());
            r.setWidth(ratio > 0 ? r.height() / ratio : r.width());
            break;
        }
        default:
            return;
    }
    prepareGeometryChange();
    // Below the minimum on either side the whole step is refused, and the last accepted geometry
    // stays.
    if (r.width() < m_minimum.width() || r.height() < m_minimum.height()) {
        m_rect = before;
        setPos(beforePos);
        return;
    }
    // The rectangle keeps its top-left at the item's origin; the position carries the move.
    setPos(pos() + r.topLeft() - before.topLeft());
    m_rect = QRectF(before.topLeft(), r.size());
}

void wbd_graphics_abstract_item::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!m_resizing) {
        QGraphicsItem::mouseMoveEvent(event);
        autoWelt();
    } else {
        resizeTo(event->pos());
        update();
    }
    // Any move ends the full-screen state, so the next double click enlarges again instead of
    // restoring.
    m_fullScreen = false;
}

// Snaps edges lying 1 to 20 whole units inside the scene, as the gap is counted less one: a left
// edge at 12.7 gives 11 and snaps, one at 0.5 gives -1 and doesn't. Corners are tried first so
// that both axes snap together.
void wbd_graphics_abstract_item::autoWelt() {
    const QRectF r = mapRectToScene(m_rect);
    const int W = m_sceneSize.width(), H = m_sceneSize.height();
    const auto close = [](int gap) { return gap >= 0 && gap <= kSnapDistance; };
    const bool left = close(int(r.left()) - 1), top = close(int(r.top()) - 1);
    const bool right = close(W - int(r.right()) - 1), bottom = close(H - int(r.bottom()) - 1);
    const qreal toLeft = -m_rect.x(), toTop = -m_rect.y();
    const qreal toRight = W - m_rect.right(), toBottom = H - m_rect.bottom();
    if (left && top) {
        setPos(toLeft, toTop);
    } else if (right && bottom) {
        setPos(toRight, toBottom);
    } else if (left && bottom) {
        setPos(toLeft, toBottom);
    } else if (top && right) {
        setPos(toRight, toTop);
    } else if (left) {
        setPos(toLeft, pos().y());
    } else if (top) {
        setPos(pos().x(), toTop);
    } else if (right) {
        setPos(toRight, pos().y());
    } else if (bottom) {
        setPos(pos().x(), toBottom);
    }
}

void wbd_graphics_abstract_item::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_resizing) {
        m_resizing = false;
        // A resize has changed the position on its way, so a lost item goes to the scene's origin;
        // after a plain move it returns to where it was pressed.
        resetMovePos(true);
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
    resetMovePos(false);
}

void wbd_graphics_abstract_item::resetMovePos(bool toOrigin) {
    const QRectF sceneArea(0, 0, m_sceneSize.width(), m_sceneSize.height());
    const QRectF r = mapRectToScene(m_rect);
    // The corner test also accepts an item that merely touches the scene's edge, which intersects
    // doesn't count.
    const bool cornerInside = sceneArea.contains(r.topLeft()) || sceneArea.contains(r.topRight()) ||
                              sceneArea.contains(r.bottomLeft()) || sceneArea.contains(r.bottomRight());
    if (cornerInside || sceneArea.intersects(r)) return;
    setPos(toOrigin ? -m_rect.topLeft() : m_pressPos);
}

void wbd_graphics_abstract_item::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (m_locked) {
        event->ignore();
        return;
    }
    if (m_fullScreen) {
        setPos(m_savedPos);
        prepareGeometryChange();
        m_rect.setSize(m_savedSize);
        m_fullScreen = false;
    } else if (m_showFullScreen) {
        showFullScreen();
    }
    if (scene()) scene()->update();
    setSelected(false);
}

// Saves position and size for the double click that restores them, so call it only while
// m_fullScreen is false. The saved size is rounded to whole units, and the picture is stretched to
// the scene's proportions.
void wbd_graphics_abstract_item::showFullScreen() {
    m_savedPos = pos();
    m_savedSize = m_rect.size().toSize();
    setPos(-m_rect.topLeft());
    prepareGeometryChange();
    m_rect.setSize(m_sceneSize);
    m_fullScreen = true;
}

void wbd_graphics_abstract_item::contextMenuEvent(QGraphicsSceneContextMenuEvent*) {}

void wbd_graphics_abstract_item::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            moveBy(-1, 0);
            break;
        case Qt::Key_Up:
            moveBy(0, -1);
            break;
        case Qt::Key_Right:
            moveBy(1, 0);
            break;
        case Qt::Key_Down:
            moveBy(0, 1);
            break;
        default:
            break;
    }
}

void wbd_graphics_abstract_item::onBringToFront() {
    if (!scene()) return;
    qreal top = zValue();
    for (QGraphicsItem* item : scene()->items()) top = qMax(top, item->zValue());
    // The item's own z takes part, so the result is above everything: a highest z of 2.5 gives
    // 2.6, and a negative one gives 0.
    setZValue(top < 0 ? 0 : top + 0.1);
}

void wbd_graphics_abstract_item::onBringToBack() {
    if (!scene()) return;
    qreal bottom = zValue();
    for (QGraphicsItem* item : scene()->items()) bottom = qMin(bottom, item->zValue());
    // Mirrors onBringToFront: a lowest z of 0 gives -0.1, and a positive one gives 0.
    setZValue(bottom > 0 ? 0 : bottom - 0.1);
}

void wbd_graphics_abstract_item::onDeleteItem() {
    // Called from a menu or signal of this item: it goes once the call is over.
    auto* owner = qobject_cast<wbd_graphics_scene*>(scene());
    // With no scene, or a scene of another class, the cast yields null and the item stays alive.
    if (!owner) return;
    owner->removeNoDeleteItem(this);
    deleteLater();
}

// The flags stop the base class from moving or selecting the item; m_locked stops the resizing and
// double click handled here. Both must change together.
void wbd_graphics_abstract_item::onLock() {
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setFlag(ItemIsFocusable, false);
    m_locked = true;
}

void wbd_graphics_abstract_item::onUnlock() {
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsFocusable, true);
    m_locked = false;
}
