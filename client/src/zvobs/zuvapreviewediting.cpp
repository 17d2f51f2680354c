// The preview widget's pointer editing: hit tests, selection by click and dragging selected items.
#include <QMouseEvent>
#include <cmath>

#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvapreviewwidget.h"

using namespace zvpreview;

namespace {

// Whether a base point lies on an item: only items whose source outputs video take part.
bool hits(obs_sceneitem_t* item, const vec2& pos) {
    obs_source_t* source = obs_sceneitem_get_source(item);
    if (!source || !(obs_source_get_output_flags(source) & OBS_SOURCE_VIDEO)) return false;
    matrix4 box, inverse;
    obs_sceneitem_get_box_transform(item, &box);
    matrix4_inv(&inverse, &box);
    vec3 point, local, back;
    vec3_set(&point, pos.x, pos.y, 0.0f);
    vec3_transform(&local, &point, &inverse);
    if (local.x < 0.0f || local.x > 1.0f || local.y < 0.0f || local.y > 1.0f) return false;
    vec3_transform(&back, &local, &box);
    return std::fabs(back.x - pos.x) <= 0.01f && std::fabs(back.y - pos.y) <= 0.01f;
}

}  // namespace

vec2 ZuVaPreviewWidget::GetMouseEventPos(QMouseEvent* event) const {
    const qreal ratio = devicePixelRatioF();
    const float scale = m_previewScale > 0 ? float(m_previewScale) : 1.0f;
    const QPoint local = event->localPos().toPoint();
    vec2 pos;
    vec2_set(&pos, float((local.x() - m_previewX / ratio) * ratio / scale),
             float((local.y() - m_previewY / ratio) * ratio / scale));
    return pos;
}

obs_scene_item* ZuVaPreviewWidget::GetItemAtPos(const vec2& pos, bool selectBelow) const {
    obs_sceneitem_t* answer = nullptr;
    for (obs_sceneitem_t* item : itemsOf(m_currentScene)) {
        if (!hits(item, pos)) continue;
        if (selectBelow && obs_sceneitem_selected(item)) {
            // A click on a selected item picks the item under it.
            if (answer) break;
            selectBelow = false;
        }
        answer = item;
    }
    return answer;
}

bool ZuVaPreviewWidget::SelectedAtPos(const vec2& pos) const {
    for (obs_sceneitem_t* item : itemsOf(m_currentScene))
        if (obs_sceneitem_selected(item) && hits(item, pos)) return true;
    return false;
}

void ZuVaPreviewWidget::DoSelect(const vec2& pos) { SetSelectItem(GetItemAtPos(pos, true)); }

void ZuVaPreviewWidget::SetSelectItem(obs_scene_item* current) {
    setCurrentItem(current);
    for (obs_sceneitem_t* item : itemsOf(m_currentScene)) {
        const bool locked = itemLocked(item);
        if (!locked && !itemIsLogo(item))
            obs_sceneitem_select(item, item == current);
        else if (locked && isMediaKind(kindOf(obs_sceneitem_get_source(item))) && obs_sceneitem_is_top(item, true))
            reportMediaBox(item);
    }
}

void ZuVaPreviewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    if (event->button() == Qt::LeftButton) m_mouseDown = true;
    const qreal ratio = devicePixelRatioF();
    const float scale = m_previewScale > 0 ? float(m_previewScale) : 1.0f;
    const QPointF local = event->localPos();
    m_startX = float(std::round((local.x() - m_previewX / ratio) / (scale / ratio)));
    m_startY = float(std::round((local.y() - m_previewY / ratio) / (scale / ratio)));
    vec2 start;
    vec2_set(&start, m_startX, m_startY);
    m_mouseOverSelected = SelectedAtPos(start);
    m_lastMoveX = m_lastMoveY = 0.0f;
    QWidget::mousePressEvent(event);
}

void ZuVaPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (m_mouseDown) {
        if (!m_mouseMoved) DoSelect(GetMouseEventPos(event));
        m_mouseDown = false;
        m_mouseMoved = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void ZuVaPreviewWidget::dragSelected(QMouseEvent* event) {
    if (!m_mouseDown) return;
    vec2 pos = GetMouseEventPos(event);
    if (!m_mouseMoved && !m_mouseOverSelected) {
        vec2 start;
        vec2_set(&start, m_startX, m_startY);
        DoSelect(start);
        m_mouseOverSelected = SelectedAtPos(start);
    }
    pos.x = std::round(pos.x);
    pos.y = std::round(pos.y);
    if (m_mouseOverSelected) {
        const float dx = pos.x - m_startX - m_lastMoveX, dy = pos.y - m_startY - m_lastMoveY;
        m_lastMoveX += dx;
        m_lastMoveY += dy;
        for (obs_sceneitem_t* item : selectedItems()) {
            vec2 at;
            obs_sceneitem_get_pos(item, &at);
            at.x += dx;
            at.y += dy;
            obs_sceneitem_set_pos(item, &at);
        }
    }
    m_mouseMoved = true;
}
