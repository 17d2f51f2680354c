#pragma once

#include <QImage>
#include <QPointer>

#include "widgets/videowidget.h"

class ZvGraphicsView;
class test_scene;

// One still picture with a drawing scene laid exactly over the rectangle the picture takes, so the
// drawings line up with the picture at any size.
class DocumentViewPlayWidget : public VideoWidget {
    Q_OBJECT
public:
    explicit DocumentViewPlayWidget(QWidget* parent = nullptr);

    // Shows `image` and, when `scene` is given (it stays the caller's), the scene over it; without a
    // scene the overlay is hidden.
    void showView(test_scene* scene, const QImage& image);

    ZvGraphicsView* sceneView() const { return m_sceneView; }

private slots:
    void onVideoRectChanged(QRect rect);

private:
    ZvGraphicsView* m_sceneView;
    QPointer<test_scene> m_scene;
};
