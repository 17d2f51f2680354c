// The preview widget's input: hit tests, selection by click, dragging and stretching selected items,
// the keys and the context menu's actions on them.
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <cmath>
#include <cstring>
#include <utility>

#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zuvascenemodel.h"

using namespace zvpreview;

namespace {

// Whether a base point lies on an item: only items whose source outputs video take part.
bool hits(obs_sceneitem_t* item, const vec2& pos) {
    obs_source_t* source = obs_sceneitem_get_source(item);
    if (!source || !(obs_source_get_output_flags(source) & OBS_SOURCE_VIDEO)) return false;
    matrix4 box, inverse;
    obs_sceneitem_get_box_transform(item, &box);
    // The box transform maps the unit square onto the canvas, so its inverse turns the point into
    // box coordinates where 0 to 1 is inside on both axes. Rotated and scaled items therefore need
    // no special test.
    matrix4_inv(&inverse, &box);
    vec3 point, local, back;
    vec3_set(&point, pos.x, pos.y, 0.0f);
    vec3_transform(&local, &point, &inverse);
    if (local.x < 0.0f || local.x > 1.0f || local.y < 0.0f || local.y > 1.0f) return false;
    // Mapping the local point back must land within 0.01 canvas units of the start on both axes.
    // This rejects a point whose local coordinates passed the range test only because the inverse
    // does not undo the box.
    vec3_transform(&back, &local, &box);
    return std::fabs(back.x - pos.x) <= 0.01f && std::fabs(back.y - pos.y) <= 0.01f;
}

}  // namespace

// Converts widget coordinates to canvas coordinates. Qt reports logical pixels while m_previewX
// and m_previewY are in device pixels, so the offset is divided by the ratio first and the
// difference is multiplied by it afterwards. With ratio 2, m_previewX 100, scale 0.5 and a local x
// of 150, this gives (150 - 50) * 2 / 0.5 = 400.
vec2 ZuVaPreviewWidget::GetMouseEventPos(QMouseEvent* event) const {
    const qreal ratio = devicePixelRatioF();
    // A scale that is not yet positive is replaced by 1, which keeps the division below defined.
    const float scale = m_previewScale > 0 ? float(m_previewScale) : 1.0f;
    const QPoint local = event->localPos().toPoint();
    vec2 pos;
    vec2_set(&pos, float((local.x() - m_previewX / ratio) * ratio / scale),
             float((local.y() - m_previewY / ratio) * ratio / scale));
    return pos;
}

// Later items in the list win over earlier ones. With selectBelow, reaching a selected item stops
// the search and returns the hit just before it. If A, B and C all lie under the point in list
// order, a selected C gives B, a selected B gives A, and a selected A gives C, so repeated clicks
// cycle through the stack. Returns null when nothing is hit.
obs_scene_item* ZuVaPreviewWidget::GetItemAtPos(const vec2& pos, bool selectBelow) const {
    obs_sceneitem_t* answer = nullptr;
    for (obs_sceneitem_t* item : m_scenes->currentItems()) {
        if (!hits(item, pos)) continue;
        if (selectBelow && obs_sceneitem_selected(item)) {
            // A click on a selected item picks the item under it.
            if (answer) break;
            // The selected item is the first hit, so nothing lies under it. Clearing the flag
            // turns the rest of the walk into a plain search, which wraps round to the last hit.
            selectBelow = false;
        }
        answer = item;
    }
    return answer;
}

// Accepts a selected item even when another item covers it at this point, so a drag can start on a
// selection that is partly hidden.
bool ZuVaPreviewWidget::SelectedAtPos(const vec2& pos) const {
    for (obs_sceneitem_t* item : m_scenes->currentItems())
        if (obs_sceneitem_selected(item) && hits(item, pos)) return true;
    return false;
}

// Passing true makes each click on a stack of items step to the next one below the selection.
void ZuVaPreviewWidget::DoSelect(const vec2& pos) { SetSelectItem(GetItemAtPos(pos, true)); }

// Makes one item the sole selection among the items that may be selected. A null argument, as from
// a click on empty canvas, deselects them. The item is recorded as current even when it is locked
// and so does not become selected.
void ZuVaPreviewWidget::SetSelectItem(obs_scene_item* current) {
    m_scenes->setCurrentItem(current);
    for (obs_sceneitem_t* item : m_scenes->currentItems()) {
        const bool locked = itemLocked(item);
        // Locked items and logos keep whatever selection state they had. An item without a source
        // counts as locked, because itemLocked reads a missing source as true. A locked media item
        // gets its box reported instead, provided obs_sceneitem_is_top accepts it.
        if (!locked && !itemIsLogo(item))
            obs_sceneitem_select(item, item == current);
        else if (locked && isMediaKind(kindOf(obs_sceneitem_get_source(item))) && obs_sceneitem_is_top(item, true))
            reportMediaBox(item);
    }
}

// Records what the gesture started on, so that dragSelected can choose between stretching and
// moving. A right press computes the same state but leaves m_mouseDown unset, so dragSelected
// ignores the moves that follow it and the release selects nothing.
void ZuVaPreviewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    if (event->button() == Qt::LeftButton) m_mouseDown = true;
    const qreal ratio = devicePixelRatioF();
    const float scale = m_previewScale > 0 ? float(m_previewScale) : 1.0f;
    const QPointF local = event->localPos();
    // This position stays in logical pixels relative to the preview's origin, because
    // GetStretchHandleData measures its distances in that unit.
    vec2 logical;
    vec2_set(&logical, float(local.x() - m_previewX / ratio), float(local.y() - m_previewY / ratio));
    GetStretchHandleData(logical);
    // Dividing by scale / ratio leads to the same canvas units as GetMouseEventPos. A logical x of
    // 100 with scale 0.5 and ratio 2 gives 100 / 0.25 = 400.
    m_startX = float(std::round(logical.x / (scale / ratio)));
    m_startY = float(std::round(logical.y / (scale / ratio)));
    vec2 start;
    vec2_set(&start, m_startX, m_startY);
    m_mouseOverSelected = SelectedAtPos(start);
    // These hold the part of the drag already applied to the items, so they must start at zero for
    // each press.
    m_lastMoveX = m_lastMoveY = 0.0f;
    QWidget::mousePressEvent(event);
}

// A press that ends without a move is a click and changes the selection here, at the point of
// release. After a drag the selection is left alone. The stretch state and both flags are then
// reset for the next press.
void ZuVaPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (m_mouseDown) {
        if (!m_mouseMoved) DoSelect(GetMouseEventPos(event));
        // Gives back the reference that GetStretchHandleData took for the length of the gesture.
        if (m_stretchItem) obs_sceneitem_release(m_stretchItem);
        m_stretchItem = nullptr;
        m_stretchHandle = 0;
        m_mouseDown = false;
        m_mouseMoved = false;
    }
    QWidget::mouseReleaseEvent(event);
}

// Carries out one mouse move of a left-button drag, either stretching the item whose handle was
// pressed or moving the selected items. A handle takes precedence over moving.
void ZuVaPreviewWidget::dragSelected(QMouseEvent* event) {
    if (!m_mouseDown) return;
    vec2 pos = GetMouseEventPos(event);
    // On the first move, a press outside the selection selects the item under the press point, so
    // an unselected item can be grabbed and dragged in one gesture. The check is then repeated,
    // since the press may have hit nothing or a locked item.
    if (!m_mouseMoved && !m_stretchHandle && !m_mouseOverSelected) {
        vec2 start;
        vec2_set(&start, m_startX, m_startY);
        DoSelect(start);
        m_mouseOverSelected = SelectedAtPos(start);
    }
    // Rounding to whole canvas units keeps moved items from picking up fractional offsets.
    pos.x = std::round(pos.x);
    pos.y = std::round(pos.y);
    if (m_stretchHandle) {
        StretchItem(pos);
    } else if (m_mouseOverSelected) {
        // Only the distance not yet applied is added. For a press at 100 and moves to 110 and then
        // 125, dx is 10 and then 125 - 100 - 10 = 15, which adds up to the full 25. Dropping the
        // m_lastMove terms would count earlier moves again.
        const float dx = pos.x - m_startX - m_lastMoveX, dy = pos.y - m_startY - m_lastMoveY;
        m_lastMoveX += dx;
        m_lastMoveY += dy;
        for (obs_sceneitem_t* item : m_scenes->selectedItems()) {
            vec2 at;
            obs_sceneitem_get_pos(item, &at);
            at.x += dx;
            at.y += dy;
            obs_sceneitem_set_pos(item, &at);
        }
    }
    // Set even when nothing could be moved, so that the release does not treat the gesture as a
    // click.
    m_mouseMoved = true;
}

namespace {

constexpr float kDegrees = 0.017453292f;  // radians per degree

// The widget keeps its matrices as plain float arrays. The target needs room for 16 floats, the
// four vec4 rows of a matrix4.
void storeMatrix(float* to, const matrix4& from) { std::memcpy(to, &from, sizeof(float) * 16); }

matrix4 loadMatrix(const float* from) {
    matrix4 to;
    std::memcpy(&to, from, sizeof(float) * 16);
    return to;
}

// Transforms a position, so the matrix's translation applies as well as its rotation.
vec3 through(const vec3& point, const float* matrix) {
    const matrix4 m = loadMatrix(matrix);
    vec3 out;
    vec3_transform(&out, &point, &m);
    return out;
}

}  // namespace

// Looks for a stretch handle near the press and prepares everything StretchItem needs: the item,
// the handle, the box size and the two matrices. The position is in logical pixels from the
// preview's origin. When no handle is near, m_stretchItem stays null and m_stretchHandle 0, which
// lets the gesture become a move.
void ZuVaPreviewWidget::GetStretchHandleData(const vec2& pos) {
    // A reference left from an earlier call is dropped first, otherwise overwriting the pointer
    // would leak it.
    if (m_stretchItem) obs_sceneitem_release(m_stretchItem);
    m_stretchItem = nullptr;
    m_stretchHandle = 0;
    const float scale = float(m_previewScale / devicePixelRatioF());
    // The first two values are a point on the unit box, the third a set of side bits: 1 left, 2
    // right, 4 top, 8 bottom. Corners combine two of them, so 5 is top left (4 + 1) and 10 is
    // bottom right (8 + 2). The stretching code tests these bits one by one.
    static const struct {
        float x, y;
        int handle;
    } kHandles[] = {{0.0f, 0.0f, 5}, {0.5f, 0.0f, 4}, {1.0f, 0.0f, 6}, {0.0f, 0.5f, 1},
                    {1.0f, 0.5f, 2}, {0.0f, 1.0f, 9}, {0.5f, 1.0f, 8}, {1.0f, 1.0f, 10}};
    obs_sceneitem_t* found = nullptr;
    for (obs_sceneitem_t* item : m_scenes->selectedItems()) {
        matrix4 box;
        obs_sceneitem_get_box_transform(item, &box);
        // A handle has to be closer than 6 logical pixels. Within one item the nearest handle
        // wins, and on a tie the earlier entry stays.
        float closest = 6.0f;
        int handle = 0;
        for (const auto& each : kHandles) {
            vec3 point;
            vec3_set(&point, each.x, each.y, 0.0f);
            vec3_transform(&point, &point, &box);
            const float dx = point.x * scale - pos.x, dy = point.y * scale - pos.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < closest) {
                closest = distance;
                handle = each.handle;
            }
        }
        // The limit starts afresh for each item, so among overlapping selected items the last one
        // with a handle in reach wins, even if an earlier item's handle was closer.
        if (handle) {
            found = item;
            m_stretchHandle = handle;
        }
    }
    if (!found) return;
    // The reference keeps the item alive until the release or the next press, even if it leaves
    // the scene during the drag.
    obs_sceneitem_addref(found);
    m_stretchItem = found;
    struct obs_transform_info info = {};
    obs_sceneitem_get_info(found, &info);
    // An item with bounds is as large as its bounds. Otherwise the size is the cropped source size
    // times the scale: a source 1920 wide, cropped by 100 on each side at scale 0.5, is 860 wide.
    if (info.bounds_type != OBS_BOUNDS_NONE) {
        m_stretchWidth = info.bounds.x;
        m_stretchHeight = info.bounds.y;
    } else {
        struct obs_sceneitem_crop crop = {};
        obs_sceneitem_get_crop(found, &crop);
        obs_source_t* source = obs_sceneitem_get_source(found);
        // The unsigned source size is cast to int before the crop is subtracted, so a crop larger
        // than the source gives a negative number instead of wrapping round.
        m_stretchWidth = float(int(obs_source_get_width(source)) - crop.left - crop.right) * info.scale.x;
        m_stretchHeight = float(int(obs_source_get_height(source)) - crop.top - crop.bottom) * info.scale.y;
    }
    matrix4 box;
    obs_sceneitem_get_box_transform(found, &box);
    vec3 topLeft;
    vec3_set(&topLeft, 0.0f, 0.0f, 0.0f);
    vec3_transform(&topLeft, &topLeft, &box);
    // Item space has its origin at the box's top left corner and its axes along the item's sides,
    // still in canvas units. The way to the canvas rotates first and translates second, and the
    // way back undoes these in reverse order. Swapping the steps would rotate about the canvas
    // origin instead of the corner.
    matrix4 toScreen, toItem;
    matrix4_identity(&toScreen);
    matrix4_rotate_aa4f(&toScreen, &toScreen, 0.0f, 0.0f, 1.0f, info.rot * kDegrees);
    matrix4_translate3f(&toScreen, &toScreen, topLeft.x, topLeft.y, 0.0f);
    matrix4_identity(&toItem);
    matrix4_translate3f(&toItem, &toItem, -topLeft.x, -topLeft.y, 0.0f);
    matrix4_rotate_aa4f(&toItem, &toItem, 0.0f, 0.0f, 1.0f, -info.rot * kDegrees);
    storeMatrix(m_itemToScreen, toScreen);
    storeMatrix(m_screenToItem, toItem);
}

// Pulls the dragged sides onto the canvas border when the stretched box comes near it. The corners
// are given and returned in item space, while nearness is judged on the canvas by the rectangle
// around the rotated box.
void ZuVaPreviewWidget::SnapStretchingToScreen(vec3& tl, vec3& br) {
    uint32_t width = 0, height = 0;
    if (!engineBaseSize(width, height) || m_previewScale <= 0) return;
    vec3 corners[4];
    vec3_set(&corners[0], tl.x, tl.y, 0.0f);
    vec3_set(&corners[1], br.x, tl.y, 0.0f);
    vec3_set(&corners[2], tl.x, br.y, 0.0f);
    vec3_set(&corners[3], br.x, br.y, 0.0f);
    vec3 min, max;
    vec3_set(&min, M_INFINITE, M_INFINITE, 0.0f);
    vec3_set(&max, -M_INFINITE, -M_INFINITE, 0.0f);
    // Rotation can make any of the four corners the outermost one, so all of them are needed for
    // the extent.
    for (const vec3& corner : corners) {
        const vec3 screen = through(corner, m_itemToScreen);
        vec3_min(&min, &min, &screen);
        vec3_max(&max, &max, &screen);
    }
    // The snapping distance is ten device pixels whatever the zoom. At a preview scale of 0.5 this
    // is 20 canvas units.
    const float reach = 10.0f / m_previewScale;
    vec3 offset;
    vec3_set(&offset, 0.0f, 0.0f, 0.0f);
    // The left border goes first, and the right one is tried only when the left gave no offset.
    // With a reach of 20 and min.x at 6, the offset is -6. The vertical axis follows the same rule
    // with top before bottom.
    if (std::fabs(min.x) < reach) offset.x = -min.x;
    if (std::fabs(offset.x) < 0.0001f && std::fabs(float(width) - max.x) < reach) offset.x = float(width) - max.x;
    if (std::fabs(min.y) < reach) offset.y = -min.y;
    if (std::fabs(offset.y) < 0.0001f && std::fabs(float(height) - max.y) < reach) offset.y = float(height) - max.y;
    vec3 screenTl = through(tl, m_itemToScreen);
    vec3_add(&screenTl, &screenTl, &offset);
    // The offset lies along the canvas axes, so the corner is shifted on the canvas and mapped
    // back to find the shift along the item's own axes. For an item turned by 90 degrees, a
    // horizontal offset becomes a vertical one here.
    const vec3 snapped = through(screenTl, m_screenToItem);
    const float dx = snapped.x - tl.x, dy = snapped.y - tl.y;
    // Only the sides named by the handle move. The opposite sides stay where they are, as they do
    // while stretching.
    if (m_stretchHandle & 1)
        tl.x += dx;
    else if (m_stretchHandle & 2)
        br.x += dx;
    if (m_stretchHandle & 4)
        tl.y += dy;
    else if (m_stretchHandle & 8)
        br.y += dy;
}

// Resizes the item so that the dragged sides follow the mouse and the opposite ones stay put. Each
// call starts again from the size and matrices stored at the press, so rounding does not build up
// over a long drag. The position is in canvas units.
void ZuVaPreviewWidget::StretchItem(const vec2& pos) {
    obs_sceneitem_t* item = m_stretchItem;
    if (!item) return;
    const int handle = m_stretchHandle;
    vec3 tl, br, point;
    vec3_set(&tl, 0.0f, 0.0f, 0.0f);
    vec3_set(&br, m_stretchWidth, m_stretchHeight, 0.0f);
    vec3_set(&point, pos.x, pos.y, 0.0f);
    const vec3 q = through(point, m_screenToItem);
    if (handle & 1)
        tl.x = q.x;
    else if (handle & 2)
        br.x = q.x;
    if (handle & 4)
        tl.y = q.y;
    else if (handle & 8)
        br.y = q.y;
    SnapStretchingToScreen(tl, br);
    // The size keeps its sign: dragging the left side past the right one makes the width negative.
    // The two branches below treat that differently.
    vec2 size;
    vec2_set(&size, br.x - tl.x, br.y - tl.y);
    if (obs_sceneitem_get_bounds_type(item) != OBS_BOUNDS_NONE) {
        // Bounds take positive sizes only, so crossed corners are swapped and the item is not
        // mirrored.
        if (tl.x > br.x) std::swap(tl.x, br.x);
        if (tl.y > br.y) std::swap(tl.y, br.y);
        vec2 bounds;
        vec2_set(&bounds, std::fabs(size.x), std::fabs(size.y));
        obs_sceneitem_set_bounds(item, &bounds);
    } else {
        struct obs_sceneitem_crop crop = {};
        obs_sceneitem_get_crop(item, &crop);
        obs_source_t* source = obs_sceneitem_get_source(item);
        const float baseX = float(int(obs_source_get_width(source)) - crop.left - crop.right);
        const float baseY = float(int(obs_source_get_height(source)) - crop.top - crop.bottom);
        // Without a visible area there is no aspect ratio to keep and no base to divide by, so the
        // item is left unchanged.
        if (baseX <= 0.0f || baseY <= 0.0f) return;
        const float aspect = baseX / baseY;
        const bool horizontal = handle & 3, vertical = handle & 12;
        // A corner drag keeps the aspect ratio by enlarging the side that falls short. With an
        // aspect of 2, a dragged size of 300 x 200 becomes 400 x 200, and 500 x 200 becomes 500 x
        // 250.
        if (horizontal && vertical) {
            if (aspect > size.x / size.y)
                size.x = aspect * size.y;
            else
                size.y = size.x / aspect;
        } else if (horizontal) {
            // A side handle also keeps the aspect ratio, deriving the other dimension: a width of
            // 300 at an aspect of 2 gives a height of 150.
            size.y = size.x / aspect;
        } else if (vertical) {
            size.x = aspect * size.y;
        }
        size.x = std::round(size.x);
        size.y = std::round(size.y);
        // The size may have changed above, so the dragged side is placed again from the fixed one.
        // An axis without a handle bit keeps its original corners, which leaves the alignment
        // point on that axis where it was.
        if (handle & 1)
            tl.x = br.x - size.x;
        else if (handle & 2)
            br.x = tl.x + size.x;
        if (handle & 4)
            tl.y = br.y - size.y;
        else if (handle & 8)
            br.y = tl.y + size.y;
        vec2 scale;
        // The scale refers to the cropped size, matching how the size was derived at the press. A
        // negative size gives a negative scale, which mirrors the item.
        vec2_set(&scale, size.x / baseX, size.y / baseY);
        obs_sceneitem_set_scale(item, &scale);
    }
    const uint32_t alignment = obs_sceneitem_get_alignment(item);
    vec3 at;
    // An item's position is the place of its alignment point, so that point is read from the new
    // corners. With neither side's bit set, the alignment is centred and the middle is used.
    at.x = alignment & OBS_ALIGN_LEFT ? tl.x : alignment & OBS_ALIGN_RIGHT ? br.x : (tl.x + br.x) / 2.0f;
    at.y = alignment & OBS_ALIGN_TOP ? tl.y : alignment & OBS_ALIGN_BOTTOM ? br.y : (tl.y + br.y) / 2.0f;
    at.z = 0.0f;
    // The point goes back through the rotation and offset of the press, because positions are
    // stored in canvas coordinates.
    at = through(at, m_itemToScreen);
    vec2 position;
    vec2_set(&position, std::round(at.x), std::round(at.y));
    obs_sceneitem_set_pos(item, &position);
}

// ---- actions on the selected items ------------------------------------------------------------

void ZuVaPreviewWidget::on_actionFitToScreen_triggered() { m_scenes->fitSelected(OBS_BOUNDS_SCALE_INNER); }
// Stretching fills the bounds and may distort the picture, while the inner scaling used for
// fitting keeps the aspect ratio.
void ZuVaPreviewWidget::on_actionStretchToScreen_triggered() { m_scenes->fitSelected(OBS_BOUNDS_STRETCH); }
void ZuVaPreviewWidget::on_actionResetTransform_triggered() { m_scenes->resetSelected(); }
void ZuVaPreviewWidget::on_actionRotate90CW_triggered() { m_scenes->rotateSelected(90.0f); }
void ZuVaPreviewWidget::on_actionRotate90CCW_triggered() { m_scenes->rotateSelected(-90.0f); }
void ZuVaPreviewWidget::on_actionRotate180_triggered() { m_scenes->rotateSelected(180.0f); }
void ZuVaPreviewWidget::on_actionFlipHorizontal_triggered() { m_scenes->flipSelected(-1.0f, 1.0f); }
void ZuVaPreviewWidget::on_actionFlipVertical_triggered() { m_scenes->flipSelected(1.0f, -1.0f); }
void ZuVaPreviewWidget::on_actionCenterToScreen_triggered() { m_scenes->centerSelected(); }
void ZuVaPreviewWidget::on_actionMoveUp_triggered() { m_scenes->orderSelected(OBS_ORDER_MOVE_UP); }
void ZuVaPreviewWidget::on_actionMoveDown_triggered() { m_scenes->orderSelected(OBS_ORDER_MOVE_DOWN); }
void ZuVaPreviewWidget::on_actionMoveToTop_triggered() { m_scenes->orderSelected(OBS_ORDER_MOVE_TOP); }
void ZuVaPreviewWidget::on_actionMoveToBottom_triggered() { m_scenes->orderSelected(OBS_ORDER_MOVE_BOTTOM); }

// Removes both the source and its scene item. Marking the source as removed concerns everything
// that refers to it, not just the item in this scene.
void ZuVaPreviewWidget::on_actionRemoveSource_triggered() {
    for (obs_sceneitem_t* item : m_scenes->selectedItems()) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        m_sources->forgetWindowOf(source);
        // The current item is cleared before the removal, so the model is not left pointing to an
        // item that is gone.
        if (item == m_scenes->currentItem()) m_scenes->setCurrentItem(nullptr);
        obs_source_remove(source);
        obs_sceneitem_remove(item);
    }
}

// The menu acts on the selection as it stands, since a right click does not select anything by
// itself. With nothing selected, no menu appears. The passed point is ignored and the menu opens
// at the cursor.
void ZuVaPreviewWidget::on_preview_customContextMenuRequested(QPoint) {
    const QList<obs_scene_item*> selected = m_scenes->selectedItems();
    if (selected.isEmpty()) return;
    // popup() returns at once, so the menu has to live on the heap. It deletes itself on closing,
    // otherwise each request would leave another menu behind as a child of the widget.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->addAction(tr("Remove"), this, &ZuVaPreviewWidget::on_actionRemoveSource_triggered);
    menu->addSeparator();
    QMenu* order = menu->addMenu(tr("Order"));
    order->addAction(tr("Up"), this, &ZuVaPreviewWidget::on_actionMoveUp_triggered);
    order->addAction(tr("Down"), this, &ZuVaPreviewWidget::on_actionMoveDown_triggered);
    order->addSeparator();
    order->addAction(tr("Up Top"), this, &ZuVaPreviewWidget::on_actionMoveToTop_triggered);
    order->addAction(tr("Up Bottom"), this, &ZuVaPreviewWidget::on_actionMoveToBottom_triggered);
    menu->addSeparator();
    QMenu* transform = menu->addMenu(tr("transition"));
    transform->setObjectName(QStringLiteral("obsMenu"));
    transform->addAction(tr("Reset transition"), this, &ZuVaPreviewWidget::on_actionResetTransform_triggered);
    transform->addAction(tr("90 degrees clockwise"), this, &ZuVaPreviewWidget::on_actionRotate90CW_triggered);
    transform->addAction(tr("90 degrees counterclockwise"), this, &ZuVaPreviewWidget::on_actionRotate90CCW_triggered);
    transform->addAction(tr("Rotate 180 degrees"), this, &ZuVaPreviewWidget::on_actionRotate180_triggered);
    transform->addSeparator();
    transform->addAction(tr("Flip horizontal"), this, &ZuVaPreviewWidget::on_actionFlipHorizontal_triggered);
    transform->addAction(tr("Flip vertical"), this, &ZuVaPreviewWidget::on_actionFlipVertical_triggered);
    transform->addSeparator();
    transform->addAction(tr("Adapt screen"), this, &ZuVaPreviewWidget::on_actionFitToScreen_triggered);
    transform->addAction(tr("Stretching screen"), this, &ZuVaPreviewWidget::on_actionStretchToScreen_triggered);
    transform->addAction(tr("Center screen"), this, &ZuVaPreviewWidget::on_actionCenterToScreen_triggered);
    menu->addSeparator();
    menu->popup(QCursor::pos());
}
