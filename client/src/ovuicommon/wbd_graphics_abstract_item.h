#pragma once

#include <QGraphicsItem>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// A picture-like item of the item scene: moved, resized with eight handles keeping its proportions,
// snapped to the scene edges, shown over the whole scene, stacked, locked and deleted.
class wbd_graphics_abstract_item : public QObject, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    enum { Type = UserType + 1 };
    // Handles, in the order they are hit-tested.
    enum Handle { NoHandle, BottomRight, Right, TopRight, Bottom, TopLeft, Top, Left, BottomLeft };
    // Width of the handle strips and corner squares, inside the rectangle.
    static constexpr qreal kHandleSize = 9;
    // An edge this close to the scene's edge (after a move) snaps to it.
    static constexpr int kSnapDistance = 19;

    wbd_graphics_abstract_item(qreal sceneWidth, qreal sceneHeight, QObject* parent = nullptr);

    QRectF boundingRect() const override { return m_rect; }
    int type() const override { return Type; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setSize(QSizeF natural, QSizeF minimum);
    void resize(QSizeF size);
    void setSceneSize(QSizeF size);
    bool isLock() const { return m_locked; }
    bool isFullScreen() const { return m_fullScreen; }
    void showFullScreen();
    void setShowFullScreen(bool show) { m_showFullScreen = show; }
    void fitScreen() {}
    void setboundingRect(const QRectF& rect);
    bool needResize(const QPointF& point);
    Handle handle() const { return m_handle; }
    void autoWelt();
    void resetMovePos(bool toOrigin);

public slots:
    void onBringToBack();
    void onBringToFront();
    void onDeleteItem();
    void onLock();
    void onUnlock();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    void setPicture(const QPixmap& picture) { m_pixmap = picture; }
    void resizeTo(const QPointF& pointer);

    bool m_resizing = false;
    QPixmap m_pixmap;
    Handle m_handle = NoHandle;
    QRectF m_rect;
    QSize m_natural;
    QSize m_sceneSize;
    QSize m_minimum{160, 110};
    bool m_fullScreen = false;
    QPointF m_savedPos;
    QSize m_savedSize;
    bool m_locked = false;
    QPointF m_pressPos;
    bool m_showFullScreen = true;
};
