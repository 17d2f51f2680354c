#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QGraphicsView;

// The application's folder with forward slashes only.
QString getAppDataPath();

// Holds a graphics view (or another widget) at the proportions of a fixed scene size, centred in its
// parent; the view is scaled down when the space is smaller than the scene.
class scene_display_widget : public QWidget {
    Q_OBJECT
public:
    explicit scene_display_widget(QWidget* parent = nullptr);

    void setWidget(QGraphicsView* view);
    void setNormalWidget(QWidget* widget);
    void setSceneSize(int w, int h);
    QRect getWidgetRect() const;
    // Always fit to the parent, also when the parent is larger than the scene.
    void setIsScaledMax(bool scaledMax) { m_scaledMax = scaledMax; }

public slots:
    void updateSize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent*) override {}
    void enterEvent(QEvent*) override {}
    void leaveEvent(QEvent*) override {}

private:
    void holdAlone(QWidget* widget);

    QGraphicsView* m_view = nullptr;
    QSize m_sceneSize{1, 1};
    QWidget* m_normalWidget = nullptr;
    bool m_constructing = true;
    bool m_sceneSizeSet = false;
    bool m_scaledMax = false;
};
