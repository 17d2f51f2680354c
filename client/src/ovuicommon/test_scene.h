#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QGraphicsEllipseItem;
class QGraphicsLineItem;

// One free-pen stroke.
class wbd_graphics_path_item : public QGraphicsPathItem {
public:
    enum { Type = UserType + 1 };
    wbd_graphics_path_item() = default;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }
};

// An editable text on a drawing. It is edited once: at its first focus loss it leaves editing for good.
class wbd_graphics_text_item : public QGraphicsTextItem {
    Q_OBJECT
public:
    enum { Type = UserType + 2 };
    explicit wbd_graphics_text_item(QGraphicsItem* parent = nullptr);
    int type() const override { return Type; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }

signals:
    // The receiver may destroy the item; nothing touches it after the emission.
    void lostFocus(wbd_graphics_text_item* item);
    void selectedChange(QGraphicsItem* item);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool m_editable = true;
};

// The drawing surface over one classroom page. Each finished step leaves as a drawing action
// (newPaintAction); actions of other members arrive through receiveDrawAction, scaled to this scene.
class test_scene : public QGraphicsScene {
    Q_OBJECT
public:
    enum Mode { LineMode = 1, TextMode = 2, PenMode = 3, EllipseMode = 4, EraserMode = 6, NormalMode = 7 };
    // The side of the eraser's square, its top-left corner at the press.
    static constexpr qreal kEraserSize = 18;

    explicit test_scene(QObject* parent = nullptr);

    void setItemId(const QString& id);
    QString itemId() const { return m_itemId; }
    void setPenInfo(int, int width, const QColor& color);
    void setLineInfo(int, int width, const QColor& color);
    void setCircInfo(int, int width, const QColor& color);
    void setTextInfo(int, const QColor& color, const QFont& font);
    void setPenEraserMode();
    void setNormalMode();
    void setDeleteMode();
    void setItemMode(Mode mode) { m_mode = mode; }
    Mode itemMode() const { return m_mode; }
    void setPenColor(const QColor& color) { m_color = color; }
    void setJitterCorrectionEnabled(bool enabled) { m_jitterCorrection = enabled; }
    void setJitterCorrectionLevel(int level);
    void drawAction(const QVariantMap& action);
    void drawLineTo(const QPointF& point);
    void removeCustomItem(QGraphicsItem* item);
    void storeAction(const QVariantMap& point) { m_storedPoints << point; }
    // Whether the triple of stroke points should lose its middle point at `threshold`.
    static bool shouldCorrect(const QPointF& p1, const QPointF& p2, const QPointF& p3, qreal threshold);

    // The setter and receive calls so far, oldest first, {"name", arguments...} each; the last
    // kCallLogSize are kept.
    static constexpr int kCallLogSize = 64;
    QList<QVariantList> calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

signals:
    void newPaintAction(QVariantMap action);
    void drawFinished();

public slots:
    void receiveDrawAction(const QVariantMap& action);
    void onEditorLostFocus(wbd_graphics_text_item* item);
    void onClearTextFoucus(wbd_graphics_text_item* item);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    enum DrawState { Idle = -1, Released = 0, Stroking = 2, Erasing = 4 };

    void record(const QVariantList& call);
    QPen penOf(const QColor& color, int width) const;
    QVariantMap actionOf(int type, bool withSize) const;
    void sendAction();
    void sendEraser(const QPointF& point);
    void sendDelete();
    void sendText(wbd_graphics_text_item* item);
    void sendLine(QGraphicsLineItem* line);
    void sendCirc(QGraphicsEllipseItem* ellipse);
    void storeDrawPoint(const QPointF& point);
    void drawPoint(const QPointF& point);
    QPointF shiftPos(const QPointF& start, const QPointF& end, Qt::KeyboardModifiers modifiers) const;
    void tryJitterCorrection();
    void showShape(const QPointF& end);
    qreal topZ() const;
    // Takes `item` out and destroys it, letting go of a gesture that used it.
    void destroyItem(QGraphicsItem* item);
    void clearAll();
    // The number of items taken.
    int eraseAt(const QPointF& point, bool received);
    void endTextEditing();

    int m_drawState = Idle;
    bool m_jitterCorrection = true;
    int m_jitterLevel = 3;
    qreal m_jitterThreshold = 1.5;
    QPointF m_lastPos;
    QList<QPointF> m_strokeBuffer;
    QVariantList m_storedPoints;
    QPainterPath m_path;
    wbd_graphics_path_item* m_pathItem = nullptr;
    Mode m_mode = NormalMode;
    QString m_itemId;
    QColor m_color = Qt::red;
    int m_penWidth = 3;
    QFont m_font;
    QGraphicsLineItem* m_lineItem = nullptr;
    QGraphicsEllipseItem* m_ellipsePreview = nullptr;
    QList<QPointF> m_ellipsePress;
    // Ellipses drawn here and received: a received eraser takes these besides strokes, lines and texts.
    QSet<QGraphicsItem*> m_ellipses;
    QList<QVariantMap> m_actionQueue;
    // The text typed here and not yet placed.
    QPointer<wbd_graphics_text_item> m_textEditor;
    QList<QVariantList> m_calls;
};
