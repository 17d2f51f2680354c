#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QSizeF>

class QDataStream;
class QGraphicsLineItem;
class wbd_graphics_pen_item;
class wbd_graphics_text_item;

// A self-contained board: pen and highlighter strokes, lines, texts, an eraser for strokes, and
// pictures that can be saved to and read from a data stream. It sends nothing to other members.
class wbd_graphics_scene : public QGraphicsScene {
    Q_OBJECT
public:
    enum Mode { SelectMode = 0, PenMode = 1, HighlighterMode = 2, EraserMode = 3, TextMode = 5, LineMode = 6 };
    static constexpr qreal kEraserSize = 18;
    // A board promising more pictures than this is read only this far.
    static constexpr qint32 kMaxBoardItems = 10000;

    explicit wbd_graphics_scene(QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    void setNormalMode();
    void setPenInfo(int mode, int width, const QColor& color);
    void setLineInfo(int mode, int width, const QColor& color);
    void setTextFont(const QFont& font, const QColor& color);
    void setPenEraserMode();
    void penDeleteMode();
    int getSaveItemsNums() const;
    void resetSize(QSizeF size);
    void addCustomItem(QGraphicsItem* item);
    void removeCustomItem(QGraphicsItem* item);
    void removeNoDeleteItem(QGraphicsItem* item);
    static QPixmap getCursorPixmap(int mode, int width, const QColor& color);
    static QPen getLightPen(const QPen& pen);
    void drawPointF(const QPointF& point);
    void drawLineTo(const QPointF& point);
    static bool isSavedKind(int type);

    // The board: the pictures, topmost first, as QDataStream::Qt_5_15.
    friend QDataStream& operator<<(QDataStream& out, const wbd_graphics_scene& scene);
    // Adds the board's pictures whose files exist; stops at the first stream error.
    friend QDataStream& operator>>(QDataStream& in, wbd_graphics_scene& scene);

signals:
    void itemRemove(QGraphicsItem* item);
    void itemAdd(QGraphicsItem* item);
    void selectedFont(QFont font, QColor color);

public slots:
    void onSelectionChanged();
    void onEditorLostFocus(wbd_graphics_text_item* item);
    void onClearTextFoucus(wbd_graphics_text_item* item);

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPen strokePen() const;
    qreal topZ() const;
    // Every item but strokes: hover and cursor for the tool; texts stop editing.
    void prepareItems(bool hover, const QCursor& cursor, bool textsLoseFocus);
    void destroyItem(QGraphicsItem* item);

    Mode m_mode = SelectMode;
    int m_penWidth = 3;
    QColor m_color = Qt::red;
    int m_drawing = 0;
    wbd_graphics_pen_item* m_stroke = nullptr;
    QPainterPath m_path;
    QCursor m_defaultCursor;
    QColor m_textColor = Qt::black;
    QFont m_textFont;
    QGraphicsLineItem* m_line = nullptr;
};
