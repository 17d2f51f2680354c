#pragma once

#include <QRect>

#include "room/video/roompagebase.h"
#include "widgets/videowidget.h"

class test_scene;
class ZvGraphicsView;

// A camera page of the classroom ("view1", "view2", "view3"): a video view with a transparent drawing
// layer laid exactly over the video picture. Strokes drawn here go to the room as drawing operations;
// received ones are drawn on the page whose id they name.
class VideoWidgetView : public VideoWidget, public RoomPageBase {
    Q_OBJECT
public:
    explicit VideoWidgetView(QWidget* parent = nullptr);

    // Names the scene, then registers the page itself under `id`, whatever `widget` is.
    void setPageId(const QString& id, QWidget* widget) override;
    void processDraw(const QVariantMap& tool) override;

    ZvGraphicsView* drawingView() const { return m_view; }
    test_scene* drawingScene() const { return m_scene; }

public slots:
    void onVideoRectChanged(QRect rect);

private:
    void onDrawActionReceived(const QString& id, const QVariantMap& action);

    ZvGraphicsView* m_view;
    test_scene* m_scene;
};
