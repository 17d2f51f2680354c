// The preview widget's scenes, items, logo, editing actions and recording pass-throughs.
#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QHash>
#include <QMenu>

#include "zvobs/zuvaoutput.h"
#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvapreviewwidget.h"

using namespace zvpreview;

// ---- names and sources ----------------------------------------------------------------------------

QString ZuVaPreviewWidget::newName(const QString& word) {
    // A number not used before in this process for that word, nor by an engine source.
    static QHash<QString, int> next;
    // The counter for a word moves on even when the name turns out to be taken. If some source
    // already holds scene_0, the first call for "scene_" drops the reference the lookup gave it
    // and returns scene_1. The map is shared by every widget in the process and has no lock, so
    // call this from one thread only.
    for (;;) {
        const QString name = word + QString::number(next[word]++);
        obs_source_t* existing = obs_get_source_by_name(name.toUtf8().constData());
        if (!existing) return name;
        obs_source_release(existing);
    }
}

// The caller owns the reference that comes back and must release it once the source is in a scene.
// Only a weak reference goes into m_ownSources, so the list can recognise the source later without
// keeping it alive. When creation fails, null is returned and nothing is recorded.
obs_source* ZuVaPreviewWidget::createSource(const char* kind, const QString& name, obs_data* settings) {
    obs_source_t* source = obs_source_create(kind, name.toUtf8().constData(), settings, nullptr);
    if (source) m_ownSources.append(obs_source_get_weak_source(source));
    return source;
}

// Scenes count as own sources too, because addScene records the weak reference of each scene's
// source in the same list.
bool ZuVaPreviewWidget::ownsSource(obs_source* source) const {
    for (obs_weak_source_t* weak : m_ownSources)
        if (obs_weak_source_references_source(weak, source)) return true;
    return false;
}

// The scene owns the item that comes back, so take a reference before keeping the pointer, as
// setCurrentItem does. m_currentScene must be set, and the callers check that first.
obs_scene_item* ZuVaPreviewWidget::addToScene(obs_source* source) {
    obs_sceneitem_t* item = obs_scene_add(m_currentScene, source);
    if (item) obs_sceneitem_set_visible(item, true);
    return item;
}

// The pointers are borrowed from the scene. Collecting them before acting lets callers reorder or
// remove items without disturbing the engine's enumeration. A null scene gives an empty list,
// which is why callers can pass m_currentScene unchecked.
QList<obs_scene_item*> ZuVaPreviewWidget::itemsOf(obs_scene* scene) const {
    QList<obs_scene_item*> items;
    if (!scene) return items;
    obs_scene_enum_items(
        scene,
        [](obs_scene_t*, obs_sceneitem_t* item, void* param) {
            static_cast<QList<obs_scene_item*>*>(param)->append(item);
            return true;
        },
        &items);
    return items;
}

// A snapshot taken at the time of the call; selecting or deselecting items afterwards does not
// change the list.
QList<obs_scene_item*> ZuVaPreviewWidget::selectedItems() const {
    QList<obs_scene_item*> selected;
    for (obs_sceneitem_t* item : itemsOf(m_currentScene))
        if (obs_sceneitem_selected(item)) selected.append(item);
    return selected;
}

void ZuVaPreviewWidget::setCurrentItem(obs_scene_item* item) {
    // The new reference is taken before the old one is dropped, so setting the item that is
    // already current cannot free it in between.
    if (item) obs_sceneitem_addref(item);
    if (m_currentItem) obs_sceneitem_release(m_currentItem);
    m_currentItem = item;
}

// ---- placement ------------------------------------------------------------------------------------

void ZuVaPreviewWidget::fitItem(obs_scene_item* item, int boundsType) {
    uint32_t width = 0, height = 0;
    // Without an engine size there is nothing to fit to, and the item keeps its old placement.
    if (!engineBaseSize(width, height)) return;
    struct obs_transform_info info = {};
    vec2_set(&info.pos, 0.0f, 0.0f);
    info.rot = 0.0f;
    vec2_set(&info.scale, 1.0f, 1.0f);
    info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
    // The bounds box covers the whole canvas, and this type decides how the source fills it. On a
    // 1920x1080 canvas a 1024x768 source under OBS_BOUNDS_SCALE_INNER is scaled by 1080/768 to
    // 1440x1080, and the centred bounds alignment leaves 240 free on either side.
    // OBS_BOUNDS_STRETCH fills all 1920x1080 and gives up the proportions.
    info.bounds_type = static_cast<obs_bounds_type>(boundsType);
    info.bounds_alignment = OBS_ALIGN_CENTER;
    vec2_set(&info.bounds, float(width), float(height));
    // This replaces position, rotation, scale and bounds in one go, so an earlier rotation or flip
    // is lost. The crop is not part of the transform info and stays.
    obs_sceneitem_set_info(item, &info);
}

void ZuVaPreviewWidget::placeItem(obs_scene_item* item, bool forceFirst) {
    // The first item of a scene becomes its background, fitted to the canvas and locked. Later
    // ones stay unlocked and become the current item. addScene raises the scene's flag, and
    // forceFirst gives the background treatment whatever the flag says.
    if (getSceneItemFirst() || forceFirst) {
        // The fit action works on the selection, so the item is selected just for that call and
        // deselected again afterwards.
        obs_sceneitem_select(item, true);
        on_actionFitToScreen_triggered();
        obs_sceneitem_select(item, false);
        // Clearing the flag sends the next item added to this scene down the other branch.
        setSceneItemFirst(false);
        setItemLocked(item, true);
    } else {
        setItemLocked(item, false);
        setCurrentItem(item);
        currentItemPass();
    }
    // A new item is added above the existing ones and would cover the logo, so the logo is raised
    // again after every placement.
    LogoSourceMoveTop();
}

void ZuVaPreviewWidget::currentItemPass() { SetSelectItem(m_currentItem); }

void ZuVaPreviewWidget::mediaBoxPass(obs_scene* scene) {
    for (obs_sceneitem_t* item : itemsOf(scene)) {
        // An item has to be locked or a logo, and then of a media kind as well. A video that
        // placeItem left unlocked is therefore passed over, while one that became the scene's
        // background is reported.
        if (!itemLocked(item) && !itemIsLogo(item)) continue;
        if (!isMediaKind(kindOf(obs_sceneitem_get_source(item)))) continue;
        obs_sceneitem_is_top(item, true);
        reportMediaBox(item);
    }
}

void ZuVaPreviewWidget::reportMediaBox(obs_scene_item* item) {
    uint32_t width = 0, height = 0;
    if (!engineBaseSize(width, height)) return;
    matrix4 box;
    // The matrix maps a unit square onto the item's box. Its t row is the corner where the box
    // starts, and x.x and y.y are the width and height as long as the item is not rotated.
    obs_sceneitem_get_box_transform(item, &box);
    // Canvas units become preview pixels here. With a 1920x1080 canvas shown at 960x540 and an
    // offset of (0, 30), both factors are 0.5, so a box at (200, 100) of size 640x360 is reported
    // as x 100, y 80, width 320 and height 180. The offset is added to the position only, not to
    // the size.
    const float sx = float(m_previewCX) / float(width), sy = float(m_previewCY) / float(height);
    const QByteArray name = nameOf(obs_sceneitem_get_source(item)).toUtf8();
    ZvObsSignal::instance()->postSliderPos(name.constData(), int(box.t.x * sx + m_previewX),
                                           int(box.t.y * sy + m_previewY), int(box.x.x * sx), int(box.y.y * sy));
}

// ---- scenes ---------------------------------------------------------------------------------------

obs_scene* ZuVaPreviewWidget::addScene(bool withLogo) {
    const QString name = newName(QStringLiteral("scene_"));
    obs_scene_t* scene = obs_scene_create(name.toLocal8Bit().constData());
    if (!scene) return nullptr;
    // Recorded like any other own source, so that ownsSource and clearScenes cover scenes too.
    m_ownSources.append(obs_source_get_weak_source(obs_scene_get_source(scene)));
    m_scenes.append(scene);  // the list holds the creation's reference
    // The scene has to be current before the next two steps, since both addLogo and
    // setSceneItemFirst work on m_currentScene. The output is not switched here;
    // changeCurrentScene does that.
    SetCurrentScene(scene);
    if (withLogo) addLogo();
    // The logo does not go through placeItem, so it never uses up this flag and the next item
    // placed still becomes the background.
    setSceneItemFirst(true);
    return scene;
}

void ZuVaPreviewWidget::SetCurrentScene(obs_scene* scene) {
    if (scene == m_currentScene) return;
    // The widget holds a reference of its own on the current scene, besides the one in m_scenes.
    // It is taken on the scene's source, and obs_scene_release below gives back the same count for
    // the old scene.
    if (scene) obs_source_get_ref(obs_scene_get_source(scene));
    obs_scene* old = nullptr;
    {
        // The mutex covers the pointer swap and nothing more. The old scene is released after the
        // lock has ended, because a last release can destroy the scene and that should not run
        // with the mutex held.
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        old = m_currentScene;
        m_currentScene = scene;
    }
    if (old) obs_scene_release(old);
}

void ZuVaPreviewWidget::changeCurrentScene(obs_scene* scene) {
    // The tool is put away before the media pass at the end reports the boxes of the new scene.
    m_toolArmed = false;
    emit videoToolShow(false);
    SetCurrentScene(scene);
    // This runs even when SetCurrentScene returned early because the scene was already current.
    // That is the state right after addScene, where the scene is current but not yet on output
    // channel 0. A null scene clears the channel.
    obs_set_output_source(0, scene ? obs_scene_get_source(scene) : nullptr);
    if (scene) mediaBoxPass(scene);
}

void ZuVaPreviewWidget::forgetRawSource(obs_scene* scene) {
    m_rawSourceNames.remove(scene);
    // take() also removes the entry, so a second call for the same scene finds null and cannot
    // free the frame twice.
    obs_source_frame* frame = m_rawFrames.take(scene);
    if (!frame) return;
    // Each plane and the frame itself are freed as separate blocks, so a frame put into
    // m_rawFrames must be allocated that way with the engine's allocator. Planes that are not used
    // can be null, which bfree accepts.
    for (int plane = 0; plane < 3; ++plane) bfree(frame->data[plane]);
    bfree(frame);
}

void ZuVaPreviewWidget::removeItemSources(obs_scene* scene) {
    QList<obs_sceneitem_t*> items = itemsOf(scene);
    // The extra reference keeps every pointer in the list valid while the loop takes the items out
    // of the scene. The matching release is the last step for each item.
    for (obs_sceneitem_t* item : items) obs_sceneitem_addref(item);
    for (obs_sceneitem_t* item : items) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        const QString name = nameOf(source);
        qInfo() << "remove name;" << name;
        if (!name.isEmpty()) {
            // The source may be the screen area of a watched widget. Such widgets are unhooked and
            // taken out of the pending queue, or a later timer would try to update a source that
            // is gone. erase() hands back the next iterator, so only the other branch steps on.
            for (auto it = m_watchedSources.begin(); it != m_watchedSources.end();) {
                if (it.value() == name) {
                    it.key()->removeEventFilter(this);
                    m_pendingWidgets.removeAll(it.key());
                    it = m_watchedSources.erase(it);
                } else {
                    ++it;
                }
            }
            // This marks the source as removed, which asks other holders to let go of it. It comes
            // before the item is removed, while the item still keeps the borrowed source pointer
            // alive.
            obs_source_remove(source);
        }
        // The widget's own reference has to go as well, or the item would outlive its scene.
        if (item == m_currentItem) setCurrentItem(nullptr);
        // The item lets its source go now, not when the engine gets round to the scene.
        obs_sceneitem_remove(item);
        obs_sceneitem_release(item);
    }
}

void ZuVaPreviewWidget::removeScene(obs_scene* scene, bool switchToOther) {
    qInfo() << "removeScene scene:" << static_cast<void*>(scene);
    const int position = m_scenes.indexOf(scene);
    // A scene that is not in the list is left alone, so removing the same scene twice does no
    // harm.
    if (position < 0) return;
    forgetRawSource(scene);
    removeItemSources(scene);
    m_scenes.removeAt(position);
    m_windowLists.remove(scene);
    obs_source_t* own = obs_scene_get_source(scene);
    // The lookup returns a counted reference, so it is released below whether or not it matches.
    // The channel is cleared only when this very scene is on it.
    obs_source_t* shown = obs_get_output_source(0);
    if (shown == own) obs_set_output_source(0, nullptr);
    obs_source_release(shown);
    const bool wasCurrent = scene == m_currentScene;
    // Without switching there is no current scene afterwards, whichever one was removed. With
    // switching, the position picks the successor: from A, B, C, removing B at 1 leaves A, C and
    // shows C, while removing C at 2 leaves A, B and min(2, 1) shows B.
    if (!switchToOther) {
        SetCurrentScene(nullptr);
    } else if (!m_scenes.isEmpty()) {
        // The scene now at the removed one's place, or the new last one when it was the last.
        changeCurrentScene(m_scenes.at(std::min(position, int(m_scenes.size()) - 1)));
    } else if (wasCurrent) {
        SetCurrentScene(nullptr);
    }
    obs_source_remove(own);
    // This gives back the list's reference. It comes last because the pointer is used as a map key
    // and for its source up to here.
    obs_scene_release(scene);
}

void ZuVaPreviewWidget::clearAllScenes() {
    // removeScene takes entries out of m_scenes, so the loop needs a list of its own.
    const QList<obs_scene*> copy = m_scenes;
    for (obs_scene* scene : copy) removeScene(scene, false);
    m_scenes.clear();
}

void ZuVaPreviewWidget::clearScenes() {
    for (int channel = 0; channel < kChannels; ++channel) {
        obs_source_t* source = obs_get_output_source(channel);
        if (!source) continue;
        // Sources this widget did not make are only taken off the channel. The test needs
        // m_ownSources, which is why that list is emptied at the very end.
        if (ownsSource(source)) obs_source_remove(source);
        obs_source_release(source);
        obs_set_output_source(channel, nullptr);
    }
    for (obs_scene* scene : m_scenes) {
        forgetRawSource(scene);
        removeItemSources(scene);
        m_windowLists.remove(scene);
        obs_source_remove(obs_scene_get_source(scene));
    }
    // The current scene's extra reference goes first, then the list's references in the next loop.
    SetCurrentScene(nullptr);
    for (obs_scene* scene : m_scenes) obs_scene_release(scene);
    m_scenes.clear();
    // Only the sources this widget made: others may be held elsewhere.
    for (obs_weak_source_t* weak : m_ownSources) {
        // Null here is normal: removeScene leaves its entries in the list, so many of them can
        // point at sources that are already gone. The weak reference itself has to be released
        // either way.
        obs_source_t* source = obs_weak_source_get_source(weak);
        if (source) {
            obs_source_remove(source);
            obs_source_release(source);
        }
        obs_weak_source_release(weak);
    }
    m_ownSources.clear();
}

void ZuVaPreviewWidget::setSceneLocked(bool locked) {
    // The flag is kept with the scene's source, so every scene has its own lock and switching
    // scenes switches the state that getSceneIsLocked reads.
    setSourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isLock", locked, true);
}

bool ZuVaPreviewWidget::getSceneIsLocked() const {
    return sourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isLock");
}

void ZuVaPreviewWidget::setSceneItemFirst(bool first) {
    // Raised by addScene and cleared by placeItem once the background is in place.
    setSourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isFirst", first, false);
}

bool ZuVaPreviewWidget::getSceneItemFirst() const {
    return sourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isFirst");
}

void ZuVaPreviewWidget::setItemLocked(obs_scene_item* item, bool locked) {
    // The lock belongs to the item's source rather than to the item, so two items showing the same
    // source would share it.
    setSourceFlag(item ? obs_sceneitem_get_source(item) : nullptr, "isLock", locked, false);
}

bool ZuVaPreviewWidget::getItemIsLocked(obs_scene_item* item) const {
    return sourceFlag(item ? obs_sceneitem_get_source(item) : nullptr, "isLock");
}

// ---- logo -----------------------------------------------------------------------------------------

void ZuVaPreviewWidget::addLogo() {
    if (!m_currentScene) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", m_logoFile.toUtf8().constData());
    obs_data_set_bool(settings, "logo_file", true);
    obs_source_t* source = createSource("image_source", newName(QStringLiteral("logo")), settings);
    if (source) {
        obs_sceneitem_t* item = addToScene(source);
        if (item) {
            // The margin grows with the display scaling: 20 at a ratio of 1, 30 at 1.5 and 40 at
            // 2, the same from the left and from the top.
            const float at = float(20 * devicePixelRatioF());
            vec2 pos;
            vec2_set(&pos, at, at);
            obs_sceneitem_set_pos(item, &pos);
        }
        obs_source_update(source, settings);
        // Only the creation's reference goes; the scene item keeps the source alive.
        obs_source_release(source);
    }
    obs_data_release(settings);
}

// Unlike the overload without a path, this one leaves the item at the scene's default position. It
// does not touch m_logoFile either, so scenes added later still get the logo stored there.
void ZuVaPreviewWidget::addLogo(const QString& path) {
    if (!m_currentScene) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", path.toLocal8Bit().constData());
    obs_data_set_bool(settings, "logo_file", true);
    obs_source_t* source = createSource("image_source", newName(QStringLiteral("logo")), settings);
    if (source) {
        addToScene(source);
        obs_source_update(source, settings);
        obs_source_release(source);
    }
    obs_data_release(settings);
}

void ZuVaPreviewWidget::setLogo(const QString& path) {
    const bool changed = path != m_logoFile;
    // The path is stored even when there are no scenes yet, because addScene reads it for the logo
    // of each new one. Existing logos are reloaded only when the path really changed.
    m_logoFile = path;
    if (!changed) return;
    for (obs_scene* scene : m_scenes) {
        for (obs_sceneitem_t* item : itemsOf(scene)) {
            if (!itemIsLogo(item)) continue;
            obs_source_t* source = obs_sceneitem_get_source(item);
            obs_data_t* settings = obs_source_get_settings(source);
            obs_data_set_string(settings, "file", path.toUtf8().constData());
            obs_data_set_bool(settings, "logo_file", true);
            obs_source_update(source, settings);
            obs_data_release(settings);
        }
    }
}

void ZuVaPreviewWidget::LogoSourceMoveTop() {
    // With several logos in a scene, the last one visited ends up on top.
    for (obs_sceneitem_t* item : itemsOf(m_currentScene))
        if (itemIsLogo(item)) obs_sceneitem_set_order(item, OBS_ORDER_MOVE_TOP);
}

// ---- editing --------------------------------------------------------------------------------------

void ZuVaPreviewWidget::Nudge(int distance, MoveDir dir) {
    // Distances are in canvas units and y grows downwards, so moving up by 10 takes an item from y
    // 100 to 90.
    for (obs_sceneitem_t* item : selectedItems()) {
        vec2 pos;
        obs_sceneitem_get_pos(item, &pos);
        switch (dir) {
            case MoveDir::Up:
                pos.y -= float(distance);
                break;
            case MoveDir::Down:
                pos.y += float(distance);
                break;
            case MoveDir::Left:
                pos.x -= float(distance);
                break;
            case MoveDir::Right:
                pos.x += float(distance);
                break;
        }
        obs_sceneitem_set_pos(item, &pos);
    }
}

void ZuVaPreviewWidget::setDeinterlaced(bool on) {
    if (on == m_deinterlace) return;
    // addCamera reads the stored value, so cameras added later get the same mode as the ones
    // switched here.
    m_deinterlace = on;
    for (obs_scene* scene : m_scenes) {
        for (obs_sceneitem_t* item : itemsOf(scene)) {
            obs_source_t* source = obs_sceneitem_get_source(item);
            if (!kindIs(source, "av_capture_input")) continue;
            obs_source_set_deinterlace_mode(source, on ? OBS_DEINTERLACE_MODE_YADIF : OBS_DEINTERLACE_MODE_DISABLE);
            obs_data_t* settings = obs_source_get_settings(source);
            // The settings go back unchanged; the call only makes the source run its update again
            // under the new mode.
            obs_source_update(source, settings);
            obs_data_release(settings);
        }
    }
}

void ZuVaPreviewWidget::mainHide() {
    if (!m_currentScene) return;
    obs_source_t* parent = obs_scene_get_source(m_currentScene);
    for (const QString& name : m_watchedSources) {
        obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
        if (!source) continue;
        // This is a toggle: an active source is taken off the scene's active children and an
        // inactive one is put back. Only the screen areas of watched widgets are touched.
        if (obs_source_active(source))
            obs_source_remove_active_child(parent, source);
        else
            obs_source_add_active_child(parent, source);
        obs_source_release(source);
    }
}

// The pass flips the state, so showing is the same call as hiding. The two have to be called in
// turn, since a second hide in a row would flip the sources back.
void ZuVaPreviewWidget::mainShow() { mainHide(); }

void ZuVaPreviewWidget::on_actionFitToScreen_triggered() {
    for (obs_sceneitem_t* item : selectedItems()) fitItem(item, OBS_BOUNDS_SCALE_INNER);
}

void ZuVaPreviewWidget::on_actionStretchToScreen_triggered() {
    for (obs_sceneitem_t* item : selectedItems()) fitItem(item, OBS_BOUNDS_STRETCH);
}

void ZuVaPreviewWidget::on_actionResetTransform_triggered() {
    for (obs_sceneitem_t* item : selectedItems()) {
        // Between begin and end the engine holds back its transform update, so the new placement
        // and crop take effect together.
        obs_sceneitem_defer_update_begin(item);
        struct obs_transform_info info = {};
        // The rest of the struct is zero, which is right for position and rotation, but a scale of
        // zero would make the item vanish.
        vec2_set(&info.scale, 1.0f, 1.0f);
        info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
        info.bounds_type = OBS_BOUNDS_NONE;
        obs_sceneitem_set_info(item, &info);
        // The crop is not part of the transform info and needs its own reset.
        struct obs_sceneitem_crop crop = {};
        obs_sceneitem_set_crop(item, &crop);
        obs_sceneitem_defer_update_end(item);
    }
}

void ZuVaPreviewWidget::rotateSelected(float angle) {
    for (obs_sceneitem_t* item : selectedItems()) {
        vec3 before, after, unused;
        // The item turns around its position point, so its visible box would jump. The corner is
        // measured before and after, and the difference is added to the position. A 400x200 item
        // at (100, 100) turned by 90 degrees covers x from -100 to 100, so 200 is added and the
        // box starts at 100 again.
        boundingBox(item, before, unused);
        float rotation = obs_sceneitem_get_rot(item) + angle;
        // Keeps the angle between -360 and 360: 270 plus 90 becomes 0. One step is enough because
        // the callers turn by 180 at most.
        if (rotation >= 360.0f)
            rotation -= 360.0f;
        else if (rotation <= -360.0f)
            rotation += 360.0f;
        obs_sceneitem_set_rot(item, rotation);
        boundingBox(item, after, unused);
        vec2 pos;
        obs_sceneitem_get_pos(item, &pos);
        pos.x += before.x - after.x;
        pos.y += before.y - after.y;
        obs_sceneitem_set_pos(item, &pos);
    }
}

void ZuVaPreviewWidget::on_actionRotate90CW_triggered() { rotateSelected(90.0f); }
void ZuVaPreviewWidget::on_actionRotate90CCW_triggered() { rotateSelected(-90.0f); }
void ZuVaPreviewWidget::on_actionRotate180_triggered() { rotateSelected(180.0f); }

void ZuVaPreviewWidget::flipSelected(float x, float y) {
    for (obs_sceneitem_t* item : selectedItems()) {
        vec3 before, after, unused;
        boundingBox(item, before, unused);
        vec2 scale;
        obs_sceneitem_get_scale(item, &scale);
        // A negative scale mirrors the item around its position point. One that is 400 wide at x
        // 100 then covers -300 to 100, and the correction below moves its position to 500, so it
        // covers 100 to 500 as before. A second flip restores the scale.
        scale.x *= x;
        scale.y *= y;
        obs_sceneitem_set_scale(item, &scale);
        boundingBox(item, after, unused);
        vec2 pos;
        obs_sceneitem_get_pos(item, &pos);
        pos.x += before.x - after.x;
        pos.y += before.y - after.y;
        obs_sceneitem_set_pos(item, &pos);
    }
}

void ZuVaPreviewWidget::on_actionFlipHorizontal_triggered() { flipSelected(-1.0f, 1.0f); }
void ZuVaPreviewWidget::on_actionFlipVertical_triggered() { flipSelected(1.0f, -1.0f); }

void ZuVaPreviewWidget::on_actionCenterToScreen_triggered() {
    uint32_t width = 0, height = 0;
    if (!engineBaseSize(width, height)) return;
    for (obs_sceneitem_t* item : selectedItems()) {
        vec3 tl, br;
        boundingBox(item, tl, br);
        vec2 pos;
        obs_sceneitem_get_pos(item, &pos);
        // Adds the distance between the canvas centre and the box centre. On a 1920 wide canvas a
        // box from 100 to 500 has its centre at 300, so the item moves by 660 and covers 760 to
        // 1160. Using the box rather than the position keeps this right for rotated and flipped
        // items.
        pos.x += float(width) / 2.0f - (tl.x + br.x) / 2.0f;
        pos.y += float(height) / 2.0f - (tl.y + br.y) / 2.0f;
        obs_sceneitem_set_pos(item, &pos);
    }
}

void ZuVaPreviewWidget::moveSelected(int direction) {
    for (obs_sceneitem_t* item : selectedItems())
        obs_sceneitem_set_order(item, static_cast<obs_order_movement>(direction));
    // Moving an item up or to the top may put it over the logo, so the logo goes back on top.
    LogoSourceMoveTop();
}

void ZuVaPreviewWidget::on_actionMoveUp_triggered() { moveSelected(OBS_ORDER_MOVE_UP); }
void ZuVaPreviewWidget::on_actionMoveDown_triggered() { moveSelected(OBS_ORDER_MOVE_DOWN); }
void ZuVaPreviewWidget::on_actionMoveToTop_triggered() { moveSelected(OBS_ORDER_MOVE_TOP); }
void ZuVaPreviewWidget::on_actionMoveToBottom_triggered() { moveSelected(OBS_ORDER_MOVE_BOTTOM); }

void ZuVaPreviewWidget::on_actionRemoveSource_triggered() {
    for (obs_sceneitem_t* item : selectedItems()) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        // The scene's window list has to follow the removal, or isExistWindow would go on
        // reporting the window. Ids are compared as numbers, so it does not matter which type the
        // variant was stored with.
        if (kindIs(source, "window_capture") && m_windowLists.contains(m_currentScene)) {
            obs_data_t* settings = obs_source_get_settings(source);
            const QVariant window = QVariant(qlonglong(obs_data_get_int(settings, "window")));
            obs_data_release(settings);
            QVariantList list = m_windowLists.value(m_currentScene);
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const QVariant& each) { return each.toLongLong() == window.toLongLong(); }),
                       list.end());
            m_windowLists[m_currentScene] = list;
        }
        // Done before the item is removed, so the widget does not hold on to an item that has left
        // its scene.
        if (item == m_currentItem) setCurrentItem(nullptr);
        obs_source_remove(source);
        obs_sceneitem_remove(item);
    }
}

void ZuVaPreviewWidget::on_preview_customContextMenuRequested(QPoint) {
    const QList<obs_scene_item*> selected = selectedItems();
    if (selected.isEmpty()) return;
    auto* menu = new QMenu(this);
    // Each request builds a new menu that deletes itself when closed. popup() returns at once, so
    // the actions run later and work on whatever is selected at that moment.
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
    // The menu opens at the mouse pointer; the point passed in is not used.
    menu->popup(QCursor::pos());
}

// ---- recording and streaming ----------------------------------------------------------------------

void ZuVaPreviewWidget::startRecord(const QString& path, int level) {
    if (!m_output) return;
    m_recording = true;
    // This tells a recording of the plain canvas from one started by the other overload, which
    // hands over a window.
    m_recordingWithWindow = false;
    qInfo() << "path:" << path;
    const bool started = m_output->StartRecording(path, level, nullptr, QString(),
                                                  QSize(m_videoInfo.width, m_videoInfo.height), false, 0);
    qInfo() << (started ? "true" : "false");
}

// The caller gives the recording size here, where the other overload takes it from the engine's
// video settings.
void ZuVaPreviewWidget::startRecord(const QString& path, void* window, const QString& title, const QSize& size,
                                    int level, bool flag) {
    if (!m_output) return;
    qInfo() << "path:" << path;
    const bool started = m_output->StartRecording(path, level, window, title, size, flag, 0);
    qInfo() << (started ? "true" : "false");
    m_recording = true;
    m_recordingWithWindow = true;
}

void ZuVaPreviewWidget::stopRecorde() {
    if (!m_output) return;
    m_output->StopRecording();
    m_recording = false;
}

void ZuVaPreviewWidget::startWholeStream(int level, void* window, const QString& title, const QString& addr,
                                         const QString& key, bool auth, const QString& user, const QString& passwd,
                                         bool desktop) {
    if (!m_output) return;
    m_streaming = true;
    m_output->startWholeStream(level, window, title, addr, key, auth, user, passwd, desktop, 0);
}

void ZuVaPreviewWidget::stopWholeStream() {
    if (!m_output) return;
    m_streaming = false;
    m_output->stopWholeStream();
}

void ZuVaPreviewWidget::setOffset(int left, int right, int top, int bottom) {
    if (!m_output) return;
    m_output->setOffset(left, right, top, bottom, true);
}

void ZuVaPreviewWidget::updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                                          const QString& username, const QString& password) {
    if (!m_output) return;
    m_output->updateRtmpService(bitrate, server, key, useAuth, username, password);
}

void ZuVaPreviewWidget::startAndStopStream() {
    if (!m_output) return;
    // The output is asked for its real state, so this does not depend on m_streaming, which
    // belongs to the whole-stream calls above.
    if (m_output->StreamingActive())
        m_output->StopStreaming();
    else
        m_output->StartStreaming();
}

// This setter and the ones after it keep nothing themselves. A value passed while there is no
// output is dropped, so call them once the output exists.
void ZuVaPreviewWidget::setMacId(const QString& id) {
    if (m_output) m_output->setMacId(id);
}
void ZuVaPreviewWidget::changeWidget(void* window) {
    if (m_output) m_output->changeWidget(window);
}
void ZuVaPreviewWidget::changeGame(const QString& title) {
    if (m_output) m_output->changeGame(title);
}
void ZuVaPreviewWidget::changeDesktop(int id) {
    if (m_output) m_output->changeDesktop(id, false);
}
