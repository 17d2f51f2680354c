/*
 * Turns mouse input into board items according to m_mode, and saves and loads the pictures. The
 * set...Mode and set...Info methods choose the tool and prepare the existing items; press, move
 * and release then build one stroke or line through m_stroke, m_path and m_line. Those pointers
 * refer to items the scene owns and are set only while a drawing is under way, so deletions go
 * through destroyItem, which clears them. Listeners hear of custom items by itemAdd and
 * itemRemove.
 */
#include "ovuicommon/wbd_graphics_scene.h"

#include <QDataStream>
#include <QDebug>
#include <QGraphicsLineItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTextCursor>

#include "ovuicommon/test_scene.h"
#include "ovuicommon/wbd_graphics_pen_item.h"
#include "ovuicommon/wbd_graphics_pixmap_item.h"

namespace {

constexpr int kLightAlpha = 100;

}  // namespace

wbd_graphics_scene::wbd_graphics_scene(QObject* parent) : QGraphicsScene(parent) {
    connect(this, &QGraphicsScene::selectionChanged, this, &wbd_graphics_scene::onSelectionChanged);
}

bool wbd_graphics_scene::isSavedKind(int type) {
    // With pictures at UserType + 3, the accepted types are UserType + 3 to + 5, + 7 and + 8.
    return type >= wbd_graphics_pixmap_item::Type && type <= QGraphicsItem::UserType + 8 &&
           type != QGraphicsItem::UserType + 6;
}

QPen wbd_graphics_scene::strokePen() const {
    return QPen(QBrush(m_color), m_penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

qreal wbd_graphics_scene::topZ() const {
    // In descending order the first item is the one stacked on top. An empty scene gives 0, so the
    // first stroke lands at 0.1.
    const QList<QGraphicsItem*> all = items(Qt::DescendingOrder);
    return all.isEmpty() ? 0 : all.first()->zValue();
}

void wbd_graphics_scene::prepareItems(bool hover, const QCursor& cursor, bool textsLoseFocus) {
    for (QGraphicsItem* item : items()) {
        if (item->type() == wbd_graphics_pen_item::Type) continue;
        item->setAcceptHoverEvents(hover);
        item->setCursor(cursor);
        if (item->type() == wbd_graphics_text_item::Type) {
            // Texts take the default cursor back, whatever cursor the tool has just given to the
            // other items.
            item->setCursor(m_defaultCursor);
            if (textsLoseFocus) item->clearFocus();
        }
    }
}

void wbd_graphics_scene::setNormalMode() {
    m_mode = SelectMode;
    prepareItems(true, m_defaultCursor, true);
}

void wbd_graphics_scene::setPenInfo(int mode, int width, const QColor& color) {
    m_mode = Mode(mode);
    m_penWidth = width;
    m_color = color;
    // The hot spot is the middle of the picture: a highlighter of width 20 gives 10 x 20 pixels
    // and the hot spot (5, 10), so the stroke starts under the centre of the shape.
    const QPixmap picture = getCursorPixmap(mode, width, color);
    // Lines have no picture of their own.
    const QCursor cursor =
        picture.isNull() ? m_defaultCursor : QCursor(picture, picture.width() / 2, picture.height() / 2);
    prepareItems(false, cursor, true);
}

void wbd_graphics_scene::setLineInfo(int mode, int width, const QColor& color) { setPenInfo(mode, width, color); }

void wbd_graphics_scene::setTextFont(const QFont& font, const QColor& color) {
    m_mode = TextMode;
    const QList<QGraphicsItem*> selected = selectedItems();
    // The font goes to an existing text only if it is the sole selected item. In any case it is
    // kept below for texts created later.
    if (selected.size() == 1 && selected.first()->type() == wbd_graphics_text_item::Type) {
        auto* text = static_cast<wbd_graphics_text_item*>(selected.first());
        text->setFont(font);
        text->setDefaultTextColor(color);
    }
    // Focus is left alone here, so a text being edited stays in editing while its font changes.
    // Losing focus would also remove it if it were still empty.
    prepareItems(false, m_defaultCursor, false);
    m_textFont = font;
    m_textColor = color;
}

void wbd_graphics_scene::setPenEraserMode() {
    m_mode = EraserMode;
    prepareItems(false, m_defaultCursor, true);
}

void wbd_graphics_scene::destroyItem(QGraphicsItem* item) {
    // An item can be deleted in the middle of its own drawing. Clearing the pointers first makes
    // later mouse moves do nothing instead of touching freed memory.
    if (item == m_stroke) {
        m_stroke = nullptr;
        m_drawing = 0;
    }
    if (item == m_line) m_line = nullptr;
    removeItem(item);
    delete item;
}

void wbd_graphics_scene::penDeleteMode() {
    // items() returns a list of its own, so deleting from the scene does not disturb the loop.
    for (QGraphicsItem* item : items())
        if (item->type() == wbd_graphics_pen_item::Type) destroyItem(item);
}

int wbd_graphics_scene::getSaveItemsNums() const {
    int count = 0;
    for (QGraphicsItem* item : items()) count += isSavedKind(item->type());
    return count;
}

void wbd_graphics_scene::resetSize(QSizeF size) {
    setSceneRect(0, 0, size.width(), size.height());
    for (QGraphicsItem* item : items()) {
        // isSavedKind looks at the type number alone; the cast proves that the item really has
        // setSceneSize.
        if (auto* saved = dynamic_cast<wbd_graphics_abstract_item*>(item); saved && isSavedKind(item->type()))
            saved->setSceneSize(size);
        if (item->type() == wbd_graphics_text_item::Type) item->setPos(0, 0);
    }
}

void wbd_graphics_scene::addCustomItem(QGraphicsItem* item) {
    addItem(item);
    // The step of 0.1 puts the item above the current top: with the highest z at 0.5 it gets 0.6.
    // Listeners of itemAdd see it with this z already set.
    item->setZValue(topZ() + 0.1);
    emit itemAdd(item);
}

void wbd_graphics_scene::removeCustomItem(QGraphicsItem* item) {
    // The signal goes out before the deletion, so directly connected listeners still receive a
    // valid pointer.
    emit itemRemove(item);
    destroyItem(item);
}

void wbd_graphics_scene::removeNoDeleteItem(QGraphicsItem* item) {
    emit itemRemove(item);
    // QGraphicsScene::removeItem hands ownership to the caller, who must delete the item or add it
    // to a scene again.
    removeItem(item);
}

QPixmap wbd_graphics_scene::getCursorPixmap(int mode, int width, const QColor& color) {
    if (mode != PenMode && mode != HighlighterMode) return QPixmap();
    const QSize size = mode == HighlighterMode ? QSize(10, width) : QSize(width, width);
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before the shape is drawn on
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = color;
    if (mode == HighlighterMode) {
        fill.setAlpha(kLightAlpha);
        painter.fillRect(image.rect(), fill);
    } else {
        painter.setBrush(fill);
        painter.drawEllipse(image.rect());
    }
    // Painting has to end before the image is converted, while the painter still exists.
    painter.end();
    return QPixmap::fromImage(image);
}

QPen wbd_graphics_scene::getLightPen(const QPen& pen) {
    QColor color = pen.color();
    // The alpha replaces the one the colour had, so a half-transparent colour does not become
    // fainter still.
    color.setAlpha(kLightAlpha);
    return QPen(QBrush(color), pen.widthF(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void wbd_graphics_scene::drawPointF(const QPointF& point) {
    m_path = QPainterPath(point);
    m_path.lineTo(point);
    m_stroke = new wbd_graphics_pen_item;
    m_stroke->setPen(m_mode == HighlighterMode ? getLightPen(strokePen()) : strokePen());
    m_stroke->setPath(m_path);
    // The top is taken before the stroke joins the scene, so the stroke itself does not count.
    const qreal z = topZ();
    addItem(m_stroke);
    m_stroke->setZValue(z + 0.1);
}

void wbd_graphics_scene::drawLineTo(const QPointF& point) {
    // No stroke is open before the first press, after a release, or once the open stroke was
    // deleted.
    if (!m_stroke) return;
    m_path.lineTo(point);
    m_stroke->setPath(m_path);
    update();
}

void wbd_graphics_scene::dragMoveEvent(QGraphicsSceneDragDropEvent* event) { event->accept(); }

void wbd_graphics_scene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF point = event->scenePos();
    switch (m_mode) {
        case SelectMode:
            QGraphicsScene::mousePressEvent(event);
            // The base class has handled the press by now; afterwards all texts lose their
            // selection and can no longer be edited in this mode.
            for (QGraphicsItem* item : items())
                if (item->type() == wbd_graphics_text_item::Type)
                    onClearTextFoucus(static_cast<wbd_graphics_text_item*>(item));
            break;
        case PenMode:
        case HighlighterMode:
            // The value 2 marks an open stroke. mouseMoveEvent extends the path only while it is
            // set, and release or deletion puts it back to 0.
            m_drawing = 2;
            drawPointF(point);
            break;
        case EraserMode:
            // The square has its top-left corner at the pointer: a press at (100, 100) reaches to
            // (118, 118). Strokes touching it are removed whole, and other items in it stay.
            for (QGraphicsItem* item : items(QRectF(point, QSizeF(kEraserSize, kEraserSize)), Qt::IntersectsItemShape))
                if (item->type() == wbd_graphics_pen_item::Type) destroyItem(item);
            break;
        case TextMode: {
            // Only the topmost item counts. A text lying under a picture is not picked up, and a
            // new text is started there instead.
            const QList<QGraphicsItem*> under = items(point, Qt::IntersectsItemShape, Qt::DescendingOrder);
            if (!under.isEmpty() && under.first()->type() == wbd_graphics_text_item::Type) {
                QGraphicsScene::mousePressEvent(event);
                auto* text = static_cast<wbd_graphics_text_item*>(under.first());
                emit selectedFont(text->font(), text->defaultTextColor());
                break;
            }
            auto* text = new wbd_graphics_text_item;
            // Connected before the text can get focus, so leaving it empty reaches
            // onEditorLostFocus, which removes it.
            connect(text, &wbd_graphics_text_item::lostFocus, this, &wbd_graphics_scene::onEditorLostFocus);
            text->setTextInteractionFlags(Qt::TextEditorInteraction);
            text->setPos(point);
            text->setFont(m_textFont);
            text->setDefaultTextColor(m_textColor);
            addCustomItem(text);
            // The press is passed on after the text was added, so that the base class can find the
            // new editor under the pointer.
            QGraphicsScene::mousePressEvent(event);
            break;
        }
        case LineMode:
            m_line = new QGraphicsLineItem(QLineF(point, point));
            m_line->setPen(strokePen());
            addItem(m_line);
            break;
    }
}

void wbd_graphics_scene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    switch (m_mode) {
        case SelectMode:
        case TextMode:
            QGraphicsScene::mouseMoveEvent(event);
            break;
        case PenMode:
        case HighlighterMode:
            if (m_drawing == 2) drawLineTo(event->scenePos());
            break;
        case LineMode:
            // The first point stays where the press put it; only the end follows the mouse.
            if (m_line) m_line->setLine(QLineF(m_line->line().p1(), event->scenePos()));
            break;
        default:
            break;
    }
}

void wbd_graphics_scene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    switch (m_mode) {
        case SelectMode:
        case TextMode:
            QGraphicsScene::mouseReleaseEvent(event);
            break;
        case PenMode:
        case HighlighterMode:
            m_drawing = 0;
            // The finished stroke stays in the scene. Forgetting the pointer just closes it to
            // further moves.
            m_stroke = nullptr;
            break;
        case LineMode:
            m_line = nullptr;
            break;
        default:
            break;
    }
}

void wbd_graphics_scene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // The drawing tools swallow double clicks, so the items under them do not react.
    if (m_mode == SelectMode || m_mode == TextMode) QGraphicsScene::mouseDoubleClickEvent(event);
}

void wbd_graphics_scene::onSelectionChanged() {
    for (QGraphicsItem* item : selectedItems()) {
        auto* saved = dynamic_cast<wbd_graphics_abstract_item*>(item);
        // Full-screen items must not stay selected. Deselecting emits selectionChanged again, but
        // that pass finds the item gone from the selection, so the calls come to an end.
        if (saved && isSavedKind(item->type()) && saved->isFullScreen()) item->setSelected(false);
    }
}

void wbd_graphics_scene::onEditorLostFocus(wbd_graphics_text_item* item) {
    QTextCursor cursor = item->textCursor();
    cursor.clearSelection();
    item->setTextCursor(cursor);
    if (!item->toPlainText().isEmpty()) return;
    // Still inside its focus change: it goes once that is over.
    emit itemRemove(item);
    // Hiding an item can take its focus once more. Without the disconnect this slot could run
    // again and announce the same removal twice.
    disconnect(item, nullptr, this, nullptr);
    item->hide();
    item->deleteLater();
}

void wbd_graphics_scene::onClearTextFoucus(wbd_graphics_text_item* item) {
    QTextCursor cursor = item->textCursor();
    cursor.clearSelection();
    item->setTextCursor(cursor);
    item->setTextInteractionFlags(Qt::NoTextInteraction);
}

QDataStream& operator<<(QDataStream& out, const wbd_graphics_scene& scene) {
    // The version fixes how Qt types are encoded, so writer and reader must use the same one
    // whatever Qt they run on.
    out.setVersion(QDataStream::Qt_5_15);
    out << qint32(scene.getSaveItemsNums());
    for (QGraphicsItem* item : scene.items(Qt::DescendingOrder))
        if (item->type() == wbd_graphics_pixmap_item::Type) static_cast<wbd_graphics_pixmap_item*>(item)->write(out);
    return out;
}

QDataStream& operator>>(QDataStream& in, wbd_graphics_scene& scene) {
    in.setVersion(QDataStream::Qt_5_15);
    qint32 count = 0;
    in >> count;
    // The count comes from the stream and is not believed beyond the limit: a board promising
    // 12000 items is read for 10000. A negative count skips the loop.
    if (count > wbd_graphics_scene::kMaxBoardItems) {
        qWarning() << "board promises" << count << "items; reading" << wbd_graphics_scene::kMaxBoardItems;
        count = wbd_graphics_scene::kMaxBoardItems;
    }
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 kind = 0;
        in >> kind;
        if (in.status() != QDataStream::Ok || kind != wbd_graphics_pixmap_item::Type) continue;
        auto* picture = new wbd_graphics_pixmap_item(scene.width(), scene.height());
        picture->read(in);
        // A record cut off halfway or a picture whose file is gone is dropped before it enters the
        // scene, so no itemAdd is sent for it.
        if (in.status() == QDataStream::Ok && picture->isExist()) {
            // Read topmost first: each goes below those before it, as it was saved.
            const qreal z = picture->zValue();
            // addCustomItem puts the picture on top, which is why the saved z is kept aside and
            // set again afterwards.
            scene.addCustomItem(picture);
            picture->setZValue(z);
        } else {
            delete picture;
        }
    }
    if (in.status() != QDataStream::Ok) qWarning() << "board reading stopped: stream status" << in.status();
    return in;
}
