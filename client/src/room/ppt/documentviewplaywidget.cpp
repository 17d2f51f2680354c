/*
 * Lays a transparent graphics view over a picture: whenever the base class reports a new rectangle
 * for the picture, the view takes that rectangle as its geometry.
 */
#include "room/ppt/documentviewplaywidget.h"

#include <QDebug>

#include "ovuicommon/test_scene.h"
#include "ovuicommon/zvgraphicsview.h"

DocumentViewPlayWidget::DocumentViewPlayWidget(QWidget* parent)
    : VideoWidget(parent), m_sceneView(new ZvGraphicsView(this)) {
    setBackgroundColor(QColor("#5B5B5B"));
    setOutAspectRatioMode(VideoAspectRatio);
    m_sceneView->setStyleSheet("background: transparent; border:0px;");
    m_sceneView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sceneView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sceneView->hide();
    connect(this, &VideoWidget::videoRectChanged, m_sceneView,
            [this](const QRect& rect) { m_sceneView->setGeometry(rect); });
}

void DocumentViewPlayWidget::showView(test_scene* scene, const QImage& image) {
    m_scene = scene;
    if (scene) {
        // The scene is measured in the picture's own pixels, not the widget's: an 800 by 600 image
        // gives a scene from 0,0 to 800,600 at any window size, so drawing coordinates do not
        // depend on the window.
        scene->setSceneRect(0, 0, image.width(), image.height());
        m_sceneView->setScene(scene);
        m_sceneView->set_size(image.width(), image.height());
        m_sceneView->show();
        m_sceneView->raise();
    } else {
        m_sceneView->hide();
    }
    setQImage(image);
}

void DocumentViewPlayWidget::onVideoRectChanged(QRect rect) {
    qDebug() << "rect" << (m_sceneView->isVisible() ? "true" : "false") << m_scene.data();
    m_sceneView->setGeometry(rect);
}
