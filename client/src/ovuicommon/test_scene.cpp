/*
 * Runs a drawing scene from two sources: the local mouse and received action maps. A press starts
 * an item for the current tool, moves reshape it, and the release sends it out through
 * newPaintAction. Received maps are checked by DrawActionReader and drawn at once, or queued while
 * a pen or eraser press is held and drawn after the release. Both sources share the items and the
 * pointers to the gesture in progress, so erasing and clearing go through destroyItem, which
 * resets these pointers before deleting.
 */
#include "ovuicommon/test_scene.h"

#include <QDebug>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <cmath>
#include <utility>

#include "ovuicommon/drawactionreader.h"
#include "wapper/apiwrapper.h"

namespace {

constexpr int kMaxJitterLevel = 10;
constexpr int kMinJitterBuffer = 3;
// Shift snapping of a line: below tan 30 degrees horizontal, below tan 60 degrees diagonal.
constexpr qreal kTan30 = 0.5773502691896256;
constexpr qreal kTan60 = 1.7320508075688767;

// The same "x" and "y" keys that DrawActionReader looks up in each entry of "data".
QVariantMap pointOf(const QPointF& point) { return {{"x", point.x()}, {"y", point.y()}}; }

// Rounds to the nearest integer, halves towards +infinity.
qint64 roundUp(qreal value) { return static_cast<qint64>(std::floor(value + 0.5)); }

}  // namespace

// ---- items ----

void wbd_graphics_path_item::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setPen(pen());
    painter->drawPath(path());
}

wbd_graphics_text_item::wbd_graphics_text_item(QGraphicsItem* parent) : QGraphicsTextItem(parent) {
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, true);
}

// The empty body keeps the text item's standard edit menu from opening.
void wbd_graphics_text_item::contextMenuEvent(QGraphicsSceneContextMenuEvent*) {}

void wbd_graphics_text_item::focusOutEvent(QFocusEvent* event) {
    setTextInteractionFlags(Qt::NoTextInteraction);
    QGraphicsTextItem::focusOutEvent(event);
    m_editable = false;
    // Emitted last, since the receiver may hide the item and schedule its deletion.
    emit lostFocus(this);
}

// focusOutEvent clears m_editable, so a double click does not reopen a text that has lost focus.
void wbd_graphics_text_item::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (m_editable && textInteractionFlags() == Qt::NoTextInteraction) {
        setTextInteractionFlags(Qt::TextEditorInteraction);
    } else if (!m_editable) {
        setTextInteractionFlags(Qt::NoTextInteraction);
    }
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}

// ---- scene set-up ----

test_scene::test_scene(QObject* parent) : QGraphicsScene(parent) {}

void test_scene::record(const QVariantList& call) {
    m_calls << call;
    if (m_calls.size() > kCallLogSize) m_calls.removeFirst();
}

void test_scene::setItemId(const QString& id) {
    // Stamped on each action built by actionOf from now on; a text still being typed gets the new
    // id when it is sent.
    m_itemId = id;
    record({"setItemId", id});
}

void test_scene::setPenInfo(int, int width, const QColor& color) {
    qDebug() << "setPenInfo";
    // Ends typing before the tool state changes, as the other tool setters do; shapes already
    // drawn keep their own pen.
    endTextEditing();
    m_mode = PenMode;
    m_penWidth = width;
    m_color = color;
    record({"setPenInfo", width, color});
}

void test_scene::setLineInfo(int, int width, const QColor& color) {
    endTextEditing();
    m_mode = LineMode;
    m_penWidth = width;
    m_color = color;
    record({"setLineInfo", width, color});
}

void test_scene::setCircInfo(int, int width, const QColor& color) {
    qDebug() << "setCircInfo";
    endTextEditing();
    m_mode = EllipseMode;
    m_penWidth = width;
    m_color = color;
    record({"setCircInfo", width, color});
}

void test_scene::setTextInfo(int, const QColor& color, const QFont& font) {
    qDebug() << "setTextInfo";
    endTextEditing();
    m_mode = TextMode;
    m_color = color;
    m_font = font;
    record({"setTextInfo", color, font});
}

void test_scene::setPenEraserMode() {
    endTextEditing();
    m_mode = EraserMode;
    record({"setPenEraserMode"});
}

void test_scene::setNormalMode() {
    endTextEditing();
    m_mode = NormalMode;
    record({"setNormalMode"});
}

// Acts at once and leaves m_mode as it is. A text being typed is sent first and then wiped, so the
// clear action leaves after it; a student's clear stays local, because sendDelete sends nothing
// then.
void test_scene::setDeleteMode() {
    endTextEditing();
    record({"setDeleteMode"});
    clearAll();
    sendDelete();
}

void test_scene::endTextEditing() {
    // A text being typed is placed (or, empty, dropped) before the tool changes: no editor stays. Its
    // focus may never have come (an inactive scene), so it is ended here rather than by losing it.
    wbd_graphics_text_item* editor = m_textEditor;
    if (!editor || editor->textInteractionFlags() == Qt::NoTextInteraction) return;
    // Disconnected first: taking the focus away makes the item emit lostFocus, and the direct call
    // below would then send the text a second time.
    disconnect(editor, &wbd_graphics_text_item::lostFocus, this, &test_scene::onEditorLostFocus);
    if (focusItem() == editor) setFocusItem(nullptr);
    editor->setTextInteractionFlags(Qt::NoTextInteraction);
    editor->setEditable(false);
    onEditorLostFocus(editor);
}

void test_scene::setJitterCorrectionLevel(int level) {
    m_jitterLevel = qBound(0, level, kMaxJitterLevel);
    // Level 4 gives a threshold of 2.0; level 0 accepts only a deviation of 0.
    m_jitterThreshold = m_jitterLevel * 0.5;
}

QPen test_scene::penOf(const QColor& color, int width) const {
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

qreal test_scene::topZ() const {
    const QList<QGraphicsItem*> all = items(Qt::DescendingOrder);
    return all.isEmpty() ? 0 : all.first()->zValue();
}

// ---- outgoing actions ----

QVariantMap test_scene::actionOf(int type, bool withSize) const {
    QVariantMap action{{"type", type}, {"itemid", m_itemId}};
    if (type != DrawActionReader::Ellipse) action.insert("version", "V4");
    if (withSize) {
        // The receiver divides its own scene size by these to scale strokes, erasers and lines.
        action.insert("width", sceneRect().width());
        action.insert("height", sceneRect().height());
    }
    return action;
}

void test_scene::sendAction() {
    QVariantMap action = actionOf(DrawActionReader::Pen, true);
    // name() gives "#rrggbb", so an alpha value is not sent.
    action.insert("typedata", QVariantMap{{"color", m_color.name()}, {"width", m_penWidth}});
    action.insert("data", m_storedPoints);
    emit newPaintAction(action);
}

void test_scene::sendEraser(const QPointF& point) {
    // A student's erasing stays local; strokes, texts, lines and ellipses are sent without this
    // check.
    if (ApiWrapper::instance()->isLoginAsStudent()) return;
    QVariantMap action = actionOf(DrawActionReader::Eraser, true);
    action.insert("data", QVariantList{pointOf(point)});
    emit newPaintAction(action);
}

void test_scene::sendDelete() {
    if (ApiWrapper::instance()->isLoginAsStudent()) return;
    emit newPaintAction(actionOf(DrawActionReader::Clear, false));
}

void test_scene::sendText(wbd_graphics_text_item* item) {
    QVariantMap action = actionOf(DrawActionReader::Text, true);
    action.insert("x", item->pos().x());
    action.insert("y", item->pos().y());
    action.insert("pos", item->pos());
    action.insert("text", item->toPlainText());
    // Colour and font travel as QColor and QFont values, which textOf in DrawActionReader accepts
    // beside plain text.
    action.insert("color", item->defaultTextColor());
    action.insert("font", item->font());
    emit newPaintAction(action);
}

void test_scene::sendLine(QGraphicsLineItem* item) {
    const QLineF line = item->line();
    QVariantMap action = actionOf(DrawActionReader::Line, true);
    action.insert("line", line);
    action.insert("x1", line.x1());
    action.insert("y1", line.y1());
    action.insert("x2", line.x2());
    action.insert("y2", line.y2());
    action.insert("color", item->pen().color());
    action.insert("penw", item->pen().width());
    emit newPaintAction(action);
}

void test_scene::sendCirc(QGraphicsEllipseItem* item) {
    const QRectF rect = item->rect();
    // Built without the scene size, because "width" and "height" carry the ellipse's own size
    // here.
    QVariantMap action = actionOf(DrawActionReader::Ellipse, false);
    action.insert("left", rect.left());
    action.insert("top", rect.top());
    action.insert("width", rect.width());
    action.insert("height", rect.height());
    action.insert("color", item->pen().color());
    action.insert("penw", item->pen().width());
    emit newPaintAction(action);
}

// ---- pen ----

void test_scene::storeDrawPoint(const QPointF& point) { storeAction(pointOf(point)); }

void test_scene::drawPoint(const QPointF& point) {
    m_path = QPainterPath(point);
    m_path.lineTo(point);
    m_pathItem = new wbd_graphics_path_item;
    m_pathItem->setPen(penOf(m_color, m_penWidth));
    m_pathItem->setPath(m_path);
    addItem(m_pathItem);
}

void test_scene::drawLineTo(const QPointF& point) {
    // The stroke's item may have been erased or cleared since the press.
    if (!m_pathItem) return;
    m_path.lineTo(point);
    m_pathItem->setPath(m_path);
}

// Tells whether p2 lies close enough to the run from p1 to p3 to be dropped. k is a whole-number
// slope, and d weighs the change between the two steps, so evenly spaced points on a line give 0.
// For (0,0), (10,1), (20,0): den is -30, k is 0 and d is |-1 - 1| = 2, which passes a threshold of
// 2.0 but not one of 1.5.
bool test_scene::shouldCorrect(const QPointF& p1, const QPointF& p2, const QPointF& p3, qreal threshold) {
    const qint64 x1 = roundUp(p1.x()), y1 = roundUp(p1.y());
    const qint64 x2 = roundUp(p2.x()), y2 = roundUp(p2.y());
    const qint64 x3 = roundUp(p3.x()), y3 = roundUp(p3.y());
    const qint64 den = 2 * x1 - x2 - x3;
    const qint64 k = den == 0 ? 1 : static_cast<qint32>((y2 + y3 - 2 * y1) / den);
    const qreal d = std::abs(static_cast<qreal>(k * ((x3 - x2) - (x2 - x1)) + ((y3 - y2) - (y2 - y1)))) /
                    std::sqrt(static_cast<qreal>(k * k + 1));
    return d <= threshold;
}

void test_scene::tryJitterCorrection() {
    // mouseMoveEvent flushes at this same size; were this one larger, the buffer would go out
    // uncorrected.
    const int need = std::max(std::min(m_jitterLevel, kMaxJitterLevel), kMinJitterBuffer);
    if (m_strokeBuffer.size() < need || m_strokeBuffer.size() < 4) return;
    int i = 0;
    // Drops middle points; the first and the last of the buffer stay. With five evenly spaced
    // points A to E on a horizontal line, B and then C go, and the loop stops at A, D, E.
    do {
        if (shouldCorrect(m_strokeBuffer[i], m_strokeBuffer[i + 1], m_strokeBuffer[i + 2], m_jitterThreshold)) {
            m_strokeBuffer.removeAt(i + 1);
        } else {
            ++i;
        }
    } while (m_strokeBuffer.size() >= 3 && i < m_strokeBuffer.size() - 3);
}

// ---- line and ellipse ----

QPointF test_scene::shiftPos(const QPointF& start, const QPointF& end, Qt::KeyboardModifiers modifiers) const {
    const qreal dx = end.x() - start.x(), dy = end.y() - start.y();
    // A zero dx would divide by zero below, and a line already straight needs no snapping.
    if (!(modifiers & Qt::ShiftModifier) || dx == 0 || dy == 0) return end;
    // From (0,0): (10,4) has gradient 0.4 and snaps to (10,0); (10,8) has 0.8 and snaps to
    // (10,10); (10,20) has 2 and snaps to (0,20).
    const qreal gradient = std::abs(dy) / std::abs(dx);
    if (gradient < kTan30) return QPointF(end.x(), start.y());
    if (gradient < kTan60)
        return QPointF(end.x(), end.y() > start.y() ? start.y() + std::abs(dx) : start.y() - std::abs(dx));
    return QPointF(start.x(), end.y());
}

// mouseMoveEvent calls this only with a stored press point, which first() needs.
void test_scene::showShape(const QPointF& end) {
    // One preview per drag, reshaped on every move; kept normalised so erasers find it.
    const QRectF rect = QRectF(m_ellipsePress.first(), end).normalized();
    if (!m_ellipsePreview) {
        m_ellipsePreview = new QGraphicsEllipseItem(rect);
        m_ellipsePreview->setPen(penOf(m_color, m_penWidth));
        addItem(m_ellipsePreview);
    } else {
        m_ellipsePreview->setRect(rect);
    }
}

// ---- erasing and clearing ----

void test_scene::destroyItem(QGraphicsItem* item) {
    // A gesture in progress ends when its item goes.
    if (item == m_pathItem) {
        m_pathItem = nullptr;
        m_path = QPainterPath();
        m_storedPoints.clear();
        m_strokeBuffer.clear();
    }
    if (item == m_lineItem) m_lineItem = nullptr;
    if (item == m_ellipsePreview) {
        m_ellipsePreview = nullptr;
        m_ellipsePress.clear();
    }
    // A deleted item must not stay in the set: a new item could get the same address and pass for
    // an ellipse.
    m_ellipses.remove(item);
    // Removing a focused text can make it emit lostFocus, and onEditorLostFocus would then work on
    // an item about to be deleted.
    if (auto* text = dynamic_cast<wbd_graphics_text_item*>(item)) disconnect(text, nullptr, this, nullptr);
    // removeItem hands ownership back, so the delete here is needed; children go with their
    // parent.
    removeItem(item);
    delete item;
}

void test_scene::removeCustomItem(QGraphicsItem* item) {
    if (item && item->scene() == this) destroyItem(item);
}

void test_scene::clearAll() {
    // items() lists from the top down, so a child drawn above its parent is looked at before the
    // parent's deletion takes it along.
    for (QGraphicsItem* item : items())
        if (!item->parentItem()) destroyItem(item);
}

// `point` is the top left corner of the eraser square, not its centre. Returns the number of
// top-level items erased.
int test_scene::eraseAt(const QPointF& point, bool received) {
    int erased = 0;
    const QList<QGraphicsItem*> found =
        items(QRectF(point, QSizeF(kEraserSize, kEraserSize)), Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem* item : found) {
        if (item->parentItem()) continue;
        const int type = item->type();
        // A received eraser takes strokes, texts, lines and the ellipses in m_ellipses, so the
        // preview of a running ellipse drag stays; the local eraser takes any top-level item.
        const bool erasable = !received || m_ellipses.contains(item) || type == wbd_graphics_path_item::Type ||
                              type == wbd_graphics_text_item::Type || type == QGraphicsLineItem::Type;
        if (!erasable) continue;
        destroyItem(item);
        ++erased;
    }
    return erased;
}

// ---- received actions ----

void test_scene::receiveDrawAction(const QVariantMap& action) {
    qDebug() << "receiveDrawAction";
    // Logged before the check, so a dropped action shows up in the call log too.
    record({"receiveDrawAction", action});
    QString error;
    // This read only checks; the map itself is kept and drawAction reads it again, so a queued
    // action is scaled to the scene size at the time of drawing.
    if (!DrawActionReader::read(action, sceneRect().size(), &error)) {
        qWarning() << "drawing action of" << action.value("itemid").toString() << "dropped:" << error;
        return;
    }
    // Line and ellipse drags do not set these states, so actions received during them are drawn at
    // once.
    if (m_drawState == Stroking || m_drawState == Erasing) {
        m_actionQueue << action;
        qDebug() << "after draw";
        return;
    }
    drawAction(action);
}

void test_scene::drawAction(const QVariantMap& action) {
    QString error;
    const std::optional<DrawActionReader::Step> read = DrawActionReader::read(action, sceneRect().size(), &error);
    if (!read) {
        qWarning() << "drawing action of" << action.value("itemid").toString() << "dropped:" << error;
        return;
    }
    const DrawActionReader::Step& step = *read;
    switch (step.kind) {
        case DrawActionReader::Pen: {
            // pointsOf refuses an empty list, so first() has a point to return.
            QPainterPath path(step.points.first());
            for (const QPointF& point : step.points) path.lineTo(point);
            auto* item = new wbd_graphics_path_item;
            item->setPen(penOf(QColor(step.color), step.penWidth));
            item->setPath(path);
            addItem(item);
            break;
        }
        case DrawActionReader::Eraser:
            eraseAt(step.points.first(), true);
            break;
        case DrawActionReader::Clear:
            clearAll();
            break;
        case DrawActionReader::Text: {
            qDebug() << "drawAction text" << action;
            const QList<QGraphicsItem*> under = items(step.pos, Qt::IntersectsItemShape, Qt::DescendingOrder);
            // A text is dropped when the topmost item at its position is already a text.
            if (!under.isEmpty() && under.first()->type() == wbd_graphics_text_item::Type) break;
            const qreal z = topZ();
            auto* item = new wbd_graphics_text_item;
            item->setFlag(QGraphicsItem::ItemIsMovable, false);
            item->setTextInteractionFlags(Qt::TextEditorInteraction);
            item->setEditable(false);
            item->setPos(step.pos);
            QFont font;
            if (!step.font.isEmpty()) font.fromString(step.font);
            item->setFont(font);
            item->setDefaultTextColor(QColor(step.color));
            item->setPlainText(step.text);
            addItem(item);
            // Placed 0.1 above the item that was topmost: with that one at 0.2 the text goes to
            // 0.3.
            item->setZValue(z + 0.1);
            break;
        }
        case DrawActionReader::Line: {
            qDebug() << "drawAction line" << action;
            auto* item = new QGraphicsLineItem(step.line);
            item->setPen(penOf(QColor(step.color), step.penWidth));
            addItem(item);
            break;
        }
        case DrawActionReader::Ellipse: {
            auto* item = new QGraphicsEllipseItem(step.rect);
            item->setPen(penOf(QColor(step.color), step.penWidth));
            m_ellipses.insert(item);
            addItem(item);
            break;
        }
        default:
            break;
    }
}

// ---- texts ----

void test_scene::onEditorLostFocus(wbd_graphics_text_item* item) {
    // When a press opens a second editor, m_textEditor may already point to that one; it must then
    // stay.
    if (m_textEditor == item) m_textEditor = nullptr;
    QTextCursor cursor = item->textCursor();
    cursor.clearSelection();
    item->setTextCursor(cursor);
    if (!item->toPlainText().isEmpty()) {
        sendText(item);
        return;
    }
    // The item is still inside its focus change: it goes once that is over.
    disconnect(item, nullptr, this, nullptr);
    // Hidden at once, because the deletion waits for the event loop.
    item->hide();
    item->deleteLater();
}

// Takes away the highlight and ends editing without sending the text or dropping an empty one.
void test_scene::onClearTextFoucus(wbd_graphics_text_item* item) {
    QTextCursor cursor = item->textCursor();
    cursor.clearSelection();
    item->setTextCursor(cursor);
    item->setTextInteractionFlags(Qt::NoTextInteraction);
}

// ---- mouse ----

void test_scene::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    qDebug() << "dragEnterEvent" << event->scenePos();
    event->accept();
}

void test_scene::dropEvent(QGraphicsSceneDragDropEvent* event) { qDebug() << "dropEvent" << event->scenePos(); }

void test_scene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF point = event->scenePos();
    switch (m_mode) {
        case PenMode:
            m_lastPos = point;
            // From here to the release, received actions are queued.
            m_drawState = Stroking;
            m_strokeBuffer = {point};
            m_storedPoints.clear();
            drawPoint(point);
            storeDrawPoint(point);
            break;
        case LineMode:
            m_lineItem = new QGraphicsLineItem(QLineF(point, point));
            m_lineItem->setPen(penOf(m_color, m_penWidth));
            addItem(m_lineItem);
            break;
        case EllipseMode:
            // No item yet: showShape makes the preview on the first move.
            m_ellipsePress = {point};
            break;
        case TextMode: {
            if (event->button() == Qt::RightButton) return;
            const QList<QGraphicsItem*> under = items(point, Qt::IntersectsItemShape, Qt::DescendingOrder);
            // The press still goes to the base class below, so it can reach the text already
            // there.
            if (!under.isEmpty() && under.first()->type() == wbd_graphics_text_item::Type) break;
            auto* item = new wbd_graphics_text_item;
            item->setFlag(QGraphicsItem::ItemIsMovable, false);
            item->setTextInteractionFlags(Qt::TextEditable);
            item->setPos(point);
            item->setFont(m_font);
            item->setDefaultTextColor(m_color);
            connect(item, &wbd_graphics_text_item::lostFocus, this, &test_scene::onEditorLostFocus);
            m_textEditor = item;
            addItem(item);
            item->setZValue(topZ() + 0.1);
            break;
        }
        case EraserMode:
            m_drawState = Erasing;
            // Erasing happens on the press alone; moves have no case for this tool.
            eraseAt(point, false);
            sendEraser(point);
            break;
        default:
            break;
    }
    // Called after the tool's work, so a text item just added under the cursor can take this press
    // and the focus.
    QGraphicsScene::mousePressEvent(event);
}

void test_scene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF point = event->scenePos();
    switch (m_mode) {
        case PenMode:
            if (m_drawState != Stroking || !m_pathItem) break;
            if (!m_jitterCorrection) {
                storeDrawPoint(point);
            } else if (m_strokeBuffer.size() < std::max(std::min(m_jitterLevel, kMaxJitterLevel), kMinJitterBuffer)) {
                // Held back until the buffer is full, then thinned and stored as one batch.
                m_strokeBuffer << point;
            } else {
                tryJitterCorrection();
                for (const QPointF& buffered : m_strokeBuffer) {
                    storeDrawPoint(buffered);
                    m_lastPos = buffered;
                }
                m_strokeBuffer.clear();
            }
            // The line on screen takes each raw point; only the stored list is corrected.
            drawLineTo(point);
            m_lastPos = point;
            break;
        case LineMode:
            if (m_lineItem)
                m_lineItem->setLine(
                    QLineF(m_lineItem->line().p1(), shiftPos(m_lineItem->line().p1(), point, event->modifiers())));
            break;
        case EllipseMode:
            if (!m_ellipsePress.isEmpty()) showShape(point);
            break;
        default:
            break;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void test_scene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    switch (m_mode) {
        case PenMode:
            // Without its item the stroke was erased or cleared, and nothing is sent.
            if (m_drawState == Stroking && m_pathItem) {
                storeDrawPoint(event->scenePos());
                sendAction();
            }
            m_storedPoints.clear();
            m_strokeBuffer.clear();
            m_pathItem = nullptr;
            break;
        case LineMode:
            if (m_lineItem) sendLine(m_lineItem);
            m_lineItem = nullptr;
            break;
        case EllipseMode:
            // Only the ellipse of this drag leaves; a click without a drag makes none.
            if (m_ellipsePreview) {
                m_ellipses.insert(m_ellipsePreview);
                sendCirc(m_ellipsePreview);
            }
            m_ellipsePreview = nullptr;
            m_ellipsePress.clear();
            break;
        default:
            break;
    }
    m_drawState = Released;
    emit drawFinished();
    // The queue is emptied before the replay, so an action queued meanwhile is kept for the next
    // release and does not disturb the loop. The actions are drawn in order of arrival, after
    // drawFinished.
    const QList<QVariantMap> queued = std::exchange(m_actionQueue, {});
    for (const QVariantMap& action : queued) drawAction(action);
    QGraphicsScene::mouseReleaseEvent(event);
}
