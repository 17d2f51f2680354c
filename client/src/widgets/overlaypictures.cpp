#include "widgets/overlaypictures.h"

#include <QApplication>
#include <QBackingStore>
#include <QChildEvent>
#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include "widgets/videorenderer.h"

namespace {

// The rectangle of the pixels of `area` in the picture that have any colour (a bar's picture is mostly
// clear).
QRect paintedRect(const QImage& image, const QRect& area) {
    const QRect inside = area & image.rect();
    int top = -1;
    int bottom = -1;
    int left = inside.right() + 1;
    int right = inside.left() - 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = inside.left();
        while (first <= inside.right() && qAlpha(line[first]) == 0) ++first;
        if (first > inside.right()) continue;
        int last = inside.right();
        while (qAlpha(line[last]) == 0) --last;
        if (top < 0) top = y;
        bottom = y;
        left = qMin(left, first);
        right = qMax(right, last);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

namespace {

// Widgets that Qt draws with GL into textures: once one was in a window, Qt composes that window with
// GL for good.
bool drawnWithGl(const QObject* object) {
    static const bool softwareQuick = qgetenv("QT_QUICK_BACKEND") == "software";
    return object->inherits("QOpenGLWidget") || (object->inherits("QQuickWidget") && !softwareQuick);
}

bool holdsGl(const QObject* object) {
    if (drawnWithGl(object)) return true;
    for (const QWidget* widget : object->findChildren<QWidget*>())
        if (drawnWithGl(widget)) return true;
    return false;
}

}  // namespace

OverlayPictures::OverlayPictures(QWidget* window) : QObject(window), m_window(window), m_glSeen(holdsGl(window)) {
    setObjectName("overlayPictures");
    // Paint events go to each widget, not to the widget holding it: watched for the whole window.
    qApp->installEventFilter(this);
}

OverlayPictures* OverlayPictures::of(QWidget* window, bool make) {
    auto* pictures = window->findChild<OverlayPictures*>(QString(), Qt::FindDirectChildrenOnly);
    if (!pictures && make) pictures = new OverlayPictures(window);
    return pictures;
}

std::uint64_t OverlayPictures::picturesMade(const QWidget* window) {
    const auto* pictures = window->findChild<OverlayPictures*>(QString(), Qt::FindDirectChildrenOnly);
    return pictures ? pictures->m_made : 0;
}

bool OverlayPictures::present(QWidget* view, const QRect& area,
                              const std::function<void(QPainter&, const QRegion&)>& paint) {
    QWidget* window = view->window();
    QWindow* handle = window->windowHandle();
    // Scaled pixels are left to Qt.
    if (!handle || !handle->isExposed() || handle->devicePixelRatio() != 1.0) return false;
    if (!view->isVisible() || !view->updatesEnabled() || !window->testAttribute(Qt::WA_Mapped)) return false;
    for (const QWidget* widget = view; widget; widget = widget->parentWidget())
        if (widget->graphicsEffect()) return false;
    QBackingStore* store = window->backingStore();
    if (!store || !store->paintDevice() || store->size() != window->size()) return false;

    OverlayPictures* pictures = of(window, true);
    // A window with GL content is composed by Qt from textures, not flushed from the backing store.
    if (handle->surfaceType() != QSurface::RasterSurface && pictures->m_glSeen) return false;
    const QRegion visible = view->visibleRegion() & area;
    if (visible.isEmpty()) return true;
    const QPoint offset = view->mapTo(window, QPoint());
    QRegion region = visible.translated(offset);
    const QList<Layer> layers = pictures->layersOver(view, region.boundingRect());
    for (const Layer& layer : layers) {
        if (layer.widget->graphicsEffect()) return false;
        // A video view in a widget over this one (a floating camera window) puts its own frames on
        // screen with everything over it: its place is left to it, and its old frame in the widget's
        // picture is never shown.
        for (VideoRenderer* nested : layer.widget->findChildren<VideoRenderer*>())
            if (nested->isVisible()) region -= nested->visibleRegion().translated(nested->mapTo(window, QPoint()));
    }
    if (region.isEmpty()) return true;
    // Made before the backing store is painted: a widget renders with a painter of its own.
    for (const Layer& layer : layers) pictures->pictureOf(layer.widget);

    store->beginPaint(region);
    {
        QPainter painter(store->paintDevice());
        painter.setClipRegion(region);
        painter.translate(offset);
        paint(painter, region.translated(-offset));
        painter.resetTransform();
        for (const Layer& layer : layers) {
            const Picture& picture = pictures->m_pictures[layer.widget];
            const QRect painted = picture.painted.translated(layer.rect.topLeft()) & layer.clip;
            const QRegion part = region & painted;
            if (part.isEmpty()) continue;
            painter.setClipRegion(part);
            const QRect bounds = part.boundingRect();
            painter.drawImage(bounds.topLeft(), picture.image, bounds.translated(-layer.rect.topLeft()));
        }
    }
    store->endPaint();
    store->flush(region, handle);

    // Pictures of widgets gone or hidden are made anew when they come back.
    for (auto it = pictures->m_pictures.begin(); it != pictures->m_pictures.end();) {
        if (!it->widget || it->widget->isHidden())
            it = pictures->m_pictures.erase(it);
        else
            ++it;
    }
    return true;
}

QList<OverlayPictures::Layer> OverlayPictures::layersOver(QWidget* view, const QRect& area) const {
    // The view and its ancestors up to the window, with the area each leaves its children.
    QList<QWidget*> chain;
    for (QWidget* widget = view; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        chain << widget;
    QList<QRect> clips;
    for (int i = 0; i < chain.size(); ++i) clips << QRect();
    clips.last() = m_window->rect();
    for (int i = chain.size() - 2; i >= 0; --i)
        clips[i] = clips[i + 1] & QRect(chain[i]->mapTo(m_window, QPoint()), chain[i]->size());

    // Lowest first: the view's children, then at each level up the siblings stacked above.
    QList<Layer> layers;
    for (int i = 0; i < chain.size(); ++i) {
        const QWidget* parent = chain[i];
        const QObjectList& children = parent->children();
        const int from = i == 0 ? 0 : children.indexOf(chain[i - 1]) + 1;
        const QPoint origin = parent->mapTo(m_window, QPoint());
        for (int k = from; k < children.size(); ++k) {
            if (!children[k]->isWidgetType()) continue;
            auto* child = static_cast<QWidget*>(children[k]);
            if (child->isWindow() || child->isHidden()) continue;
            const QRect rect = child->geometry().translated(origin);
            if ((rect & clips[i]).intersects(area)) layers << Layer{child, rect, clips[i]};
        }
    }
    return layers;
}

OverlayPictures::Picture& OverlayPictures::pictureOf(QWidget* widget) {
    Picture& picture = m_pictures[widget];
    if (!picture.widget || picture.image.size() != widget->size()) {
        picture.widget = widget;
        picture.image = QImage(widget->size(), QImage::Format_ARGB32_Premultiplied);
        picture.stale = QRegion(widget->rect());
        picture.painted = QRect();
    }
    const QRegion stale = picture.stale & widget->rect();
    picture.stale = QRegion();
    if (stale.isEmpty()) return picture;
    {
        QPainter clear(&picture.image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : stale) clear.fillRect(rect, Qt::transparent);
    }
    // Drawn as Qt draws it into the window, without the window's background below.
    m_rendering = true;
    widget->render(&picture.image, stale.boundingRect().topLeft(), stale, QWidget::DrawChildren);
    m_rendering = false;
    // Only grows: a part that became clear is drawn clear.
    picture.painted |= paintedRect(picture.image, stale.boundingRect());
    ++m_made;
    return picture;
}

void OverlayPictures::markStale(QWidget* widget, const QRegion& region) {
    if (m_pictures.isEmpty()) return;
    QPoint offset;
    for (QWidget* kept = widget; kept && kept != m_window; kept = kept->parentWidget()) {
        const auto it = m_pictures.find(kept);
        if (it != m_pictures.end()) it->stale += region.translated(offset);
        offset += kept->pos();
    }
}

bool OverlayPictures::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
            if (!m_rendering && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->window() == m_window) markStale(widget, static_cast<QPaintEvent*>(event)->region());
            }
            break;
        // A widget comes into the window (added when made elsewhere, polished when made in place).
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            if (!m_glSeen && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == m_window)
                m_glSeen = holdsGl(static_cast<QChildEvent*>(event)->child());
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
