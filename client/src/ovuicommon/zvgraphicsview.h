#pragma once

#include <QGraphicsView>
#include <QSize>

// Stand-in of the drawing view until the drawing is built: a plain graphics view that records the
// scene size it is given and does not fit the scene to itself.
class ZvGraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    explicit ZvGraphicsView(QWidget* parent = nullptr);

    void set_size(int w, int h);
    // The last set_size, (-1, -1) before the first.
    QSize sceneSize() const { return m_sceneSize; }

private:
    QSize m_sceneSize{-1, -1};
};
