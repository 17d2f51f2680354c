#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <functional>

class QPainter;
class QWidget;

// Puts a new picture of a video view on screen without painting the widgets that lie over it (bars,
// labels, buttons) again: the view's area is painted straight into its window's backing store, the
// widgets over it are drawn there from pictures kept of them, and that part of the window is flushed.
// Through Qt's update every widget over the area would be painted anew for each frame. A kept
// picture is made again, where it changed, only after Qt painted that widget (or a widget in it). A
// video view inside such a widget (a floating camera window) puts its own frames on screen, and the
// view below leaves its place to it. One per top-level window, a child of it.
class OverlayPictures : public QObject {
    Q_OBJECT
public:
    // Paints the view's region `area` (view coordinates) with `paint`, which gets a painter in view
    // coordinates and the region to cover, then the widgets over it, and flushes. False when the
    // window is not plainly drawn by the raster backing store (a GL surface, scaled pixels, not
    // exposed, a graphics effect on the way) or the view is not on screen: the caller updates as usual.
    static bool present(QWidget* view, const QRect& area, const std::function<void(QPainter&, const QRegion&)>& paint);

    // The widgets' pictures made so far in `window` (0 without any).
    static std::uint64_t picturesMade(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Picture {
        QPointer<QWidget> widget;
        QImage image;
        QRegion stale;      // widget coordinates; to be made again before use
        QRect painted;      // where the picture has any colour
        bool used = false;  // over a view at the last present
    };
    struct Layer {
        QWidget* widget;
        QRect rect;  // in the window
        QRect clip;  // in the window: its ancestors' area
    };

    explicit OverlayPictures(QWidget* window);
    static OverlayPictures* of(QWidget* window, bool make);
    // The visible widgets over `area` (window coordinates) of `view`, lowest first.
    QList<Layer> layersOver(QWidget* view, const QRect& area) const;
    Picture& pictureOf(QWidget* widget);
    void markStale(QWidget* widget, const QRegion& region);

    QWidget* const m_window;
    QHash<QWidget*, Picture> m_pictures;
    bool m_glSeen;
    bool m_rendering = false;
    std::uint64_t m_made = 0;
};
