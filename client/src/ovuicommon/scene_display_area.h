/*
 * Declares a panel that stands in front of one inner widget: the scene size and the held widget
 * are passed inward, and the size and rectangle getters answer for the inner widget, not for the
 * panel.
 */
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QWidget>

class QGraphicsView;
class scene_display_widget;

// The outer panel around a scene_display_widget ("viewBackWidget"); its background comes from the
// style sheet.
class scene_display_area : public QWidget {
    Q_OBJECT
public:
    explicit scene_display_area(QWidget* parent = nullptr);

    void setIsScaledMax(bool scaledMax);
    void setWidget(QGraphicsView* view);
    void setNormalWidget(QWidget* widget);
    void setSceneSize(int w, int h);
    void setBackgroundColor(const QColor& color);
    QSize getViewSize() const;
    void resizeView(const QSize& size);
    void updateViewSize(const QSize& size);
    void updateViewSize();
    scene_display_widget* getWidget() const { return m_inner; }
    QRect getGlobalRect() const;
    QRect getRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGraphicsView* m_view = nullptr;
    // Made in the constructor as a child of this panel, so Qt deletes it with the panel.
    scene_display_widget* m_inner;
    QColor m_background{"#1b1c1e"};
};
