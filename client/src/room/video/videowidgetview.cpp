/*
 * Lays a transparent 800 x 600 drawing scene over the video picture and carries strokes both ways.
 * Strokes made in the scene leave through the shared OpDocPainter, and strokes arriving from it
 * are drawn when their id equals this page's id. The chosen tool reaches the scene through
 * processDraw, while the drawing view's geometry follows videoRectChanged.
 */
#include "room/video/videowidgetview.h"

#include <QCursor>
#include <QFont>
#include <QPixmap>

#include "ovuicommon/test_scene.h"
#include "ovuicommon/zvgraphicsview.h"
#include "room/toolbar/toolchoice.h"
#include "wapper/opdocpainter.h"

namespace {

// Strokes travel in this scene space on every camera page of both sides.
constexpr int kSceneWidth = 800;
constexpr int kSceneHeight = 600;

// The hot spot is the middle of the picture: a 32 x 32 picture acts at (16, 16), not at its top
// left corner.
QCursor pictureCursor(const QString& path) {
    const QPixmap picture(path);
    return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

}  // namespace

VideoWidgetView::VideoWidgetView(QWidget* parent)
    : VideoWidget(parent), m_view(new ZvGraphicsView(this)), m_scene(new test_scene(this)) {
    setBackgroundColor(QColor("#202020"));
    m_view->show();
    m_view->setStyleSheet("background: transparent;border:0px;");
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scene->setSceneRect(0, 0, kSceneWidth, kSceneHeight);
    m_view->setScene(m_scene);
    m_view->set_size(kSceneWidth, kSceneHeight);
    setCoverImage(":/img/img_video_bg", true);
    connect(this, &VideoWidget::videoRectChanged, this, &VideoWidgetView::onVideoRectChanged);
    // The signal reports later changes, so the present rectangle is applied once by hand.
    m_view->setGeometry(videoRect());
    connect(m_scene, &test_scene::newPaintAction, OpDocPainter::instance(), &OpDocPainter::sendVPainterInfo);
    connect(OpDocPainter::instance(), &OpDocPainter::vPainterInfoReceive, this, &VideoWidgetView::onDrawActionReceived);
}

void VideoWidgetView::setPageId(const QString& id, QWidget*) {
    m_scene->setItemId(id);
    RoomPageBase::setPageId(id, this);
}

void VideoWidgetView::onVideoRectChanged(QRect rect) { m_view->setGeometry(rect); }

// OpDocPainter is shared, so this slot also hears operations meant for other pages; comparing ids
// drops them.
void VideoWidgetView::onDrawActionReceived(const QString& id, const QVariantMap& action) {
    if (id == pageId()) m_scene->receiveDrawAction(action);
}

// Turns the tool map into a cursor and a scene mode. A missing or unknown type matches no branch
// and leaves both as they were; a missing width counts as 0.
void VideoWidgetView::processDraw(const QVariantMap& tool) {
    using namespace toolchoice;
    const QString type = tool.value(kType).toString();
    const int width = tool.value(kWidth).toInt();
    // A QColor as it is, a colour name converted; an invalid colour otherwise.
    const QColor color = tool.value(kColor).value<QColor>();
    if (type == kPen) {
        m_view->setCursor(pictureCursor(":/arrow/img_pen"));
        m_scene->setPenInfo(1, width, color);
    } else if (type == kLine) {
        m_view->setCursor(pictureCursor(":/arrow/img_line"));
        m_scene->setLineInfo(1, width, color);
    } else if (type == kText) {
        m_view->setCursor(pictureCursor(":/arrow/img_text"));
        m_scene->setTextInfo(1, color, tool.value(kFont).value<QFont>());
    } else if (type == kCircle) {
        m_view->setCursor(pictureCursor(":/arrow/img_line"));
        m_scene->setCircInfo(1, width, color);
    } else if (type == kEraser) {
        m_view->setCursor(pictureCursor(":/arrow/img_eraser"));
        m_scene->setPenEraserMode();
    } else if (type == kClear) {
        // The cursor is left alone here, so the picture of the tool chosen before stays.
        m_scene->setDeleteMode();
    } else if (type == kClose) {
        // Replaces the tool picture with the cursor of the page widget itself.
        m_view->setCursor(cursor());
        m_scene->setNormalMode();
    }
}
