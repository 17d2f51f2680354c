/*
 * Keeps the list of scenes, one current scene and one current item, and counts the engine
 * references for them by hand. Each listed scene holds its creation's reference, the current scene
 * and the current item hold one more each, and sources made here are remembered by weak references
 * that do not keep them alive. One scene goes away through detach() and then dispose(); clear()
 * takes everything at once. The placement methods read the current scene's selection afresh on
 * each call.
 */
#include "zvobs/zuvascenemodel.h"

#include <QDebug>
#include <QHash>

#include "zvobs/zuvapreviewengine.h"

using namespace zvpreview;

// Gives back only the references of the current item and the current scene; those of the listed
// scenes are given back by clear().
ZuVaSceneModel::~ZuVaSceneModel() {
    setCurrentItem(nullptr);
    setCurrent(nullptr);
}

// ---- names and sources ----------------------------------------------------------------------------

QString ZuVaSceneModel::newName(const QString& word) {
    // The counters are shared by every model in the process. For "scene_" the first names are
    // scene_0 and scene_1; if the engine already has a scene_1, the lookup's reference is released
    // and scene_2 is tried.
    static QHash<QString, int> next;
    for (;;) {
        const QString name = word + QString::number(next[word]++);
        obs_source_t* existing = obs_get_source_by_name(name.toUtf8().constData());
        if (!existing) return name;
        obs_source_release(existing);
    }
}

obs_source* ZuVaSceneModel::createSource(const char* kind, const QString& name, obs_data* settings) {
    obs_source_t* source = obs_source_create(kind, name.toUtf8().constData(), settings, nullptr);
    // The weak reference lets clear() find the source later; the strong one goes to the caller,
    // who must release it.
    if (source) m_ownSources.append(obs_source_get_weak_source(source));
    return source;
}

bool ZuVaSceneModel::ownsSource(obs_source* source) const {
    for (obs_weak_source_t* weak : m_ownSources)
        if (obs_weak_source_references_source(weak, source)) return true;
    return false;
}

// The item takes its own reference to the source, so the caller still releases the one from
// createSource().
obs_scene_item* ZuVaSceneModel::addToScene(obs_source* source) {
    obs_sceneitem_t* item = obs_scene_add(m_currentScene, source);
    if (item) obs_sceneitem_set_visible(item, true);
    return item;
}

// Copies the item pointers, so callers can reorder or remove items once the enumeration is over.
// The pointers carry no reference of their own.
QList<obs_scene_item*> ZuVaSceneModel::itemsOf(obs_scene* scene) const {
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

QList<obs_scene_item*> ZuVaSceneModel::selectedItems() const {
    QList<obs_scene_item*> selected;
    for (obs_sceneitem_t* item : currentItems())
        if (obs_sceneitem_selected(item)) selected.append(item);
    return selected;
}

void ZuVaSceneModel::setCurrentItem(obs_scene_item* item) {
    // The new reference is taken before the old one goes, so setting the item that is already
    // current cannot drop its last reference.
    if (item) obs_sceneitem_addref(item);
    if (m_currentItem) obs_sceneitem_release(m_currentItem);
    m_currentItem = item;
}

// ---- scenes ---------------------------------------------------------------------------------------

obs_scene* ZuVaSceneModel::createScene() {
    const QString name = newName(QStringLiteral("scene_"));
    obs_scene_t* scene = obs_scene_create(name.toLocal8Bit().constData());
    if (!scene) return nullptr;
    // A scene is a source to the engine too, so it joins the sources that clear() removes.
    m_ownSources.append(obs_source_get_weak_source(obs_scene_get_source(scene)));
    m_scenes.append(scene);  // the list holds the creation's reference
    setCurrent(scene);
    return scene;
}

void ZuVaSceneModel::setCurrent(obs_scene* scene) {
    if (scene == m_currentScene) return;
    // This reference comes on top of the list's, so the current scene outlives dispose() until
    // another one is set.
    if (scene) obs_source_get_ref(obs_scene_get_source(scene));
    obs_scene* old = nullptr;
    {
        // Only the swap happens under the lock. Releasing the old scene may destroy it, which
        // would keep a drawing thread waiting in currentSceneRef().
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        old = m_currentScene;
        m_currentScene = scene;
    }
    if (old) obs_scene_release(old);
}

obs_source* ZuVaSceneModel::currentSceneRef() {
    // The reference is added while the lock is held; otherwise setCurrent() could release the
    // scene between the read and the added reference. The caller releases the result.
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    return m_currentScene ? obs_source_get_ref(obs_scene_get_source(m_currentScene)) : nullptr;
}

void ZuVaSceneModel::removeItemSources(obs_scene* scene) {
    QList<obs_sceneitem_t*> items = itemsOf(scene);
    // Removing a source can make the engine drop its items, so all items are held before the first
    // removal and each is released after its own turn.
    for (obs_sceneitem_t* item : items) obs_sceneitem_addref(item);
    for (obs_sceneitem_t* item : items) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        const QString name = nameOf(source);
        qInfo() << "remove name;" << name;
        // A source without a name is not removed, but its item still leaves the scene. The
        // callback runs before the removal, while the source is still there.
        if (!name.isEmpty()) {
            if (m_sourceGoing) m_sourceGoing(name);
            obs_source_remove(source);
        }
        if (item == m_currentItem) setCurrentItem(nullptr);
        // The item lets its source go now, not when the engine gets round to the scene.
        obs_sceneitem_remove(item);
        obs_sceneitem_release(item);
    }
}

// A scene that is not listed is ignored. The list's reference is not released here but left for
// dispose(), and the current scene pointer stays as it is.
void ZuVaSceneModel::detach(obs_scene* scene) {
    const int position = m_scenes.indexOf(scene);
    if (position < 0) return;
    removeItemSources(scene);
    m_scenes.removeAt(position);
    obs_source_t* own = obs_scene_get_source(scene);
    // The lookup adds a reference, released below whether or not the channel was showing this
    // scene.
    obs_source_t* shown = obs_get_output_source(0);
    if (shown == own) obs_set_output_source(0, nullptr);
    obs_source_release(shown);
}

void ZuVaSceneModel::dispose(obs_scene* scene) {
    obs_source_remove(obs_scene_get_source(scene));
    obs_scene_release(scene);
}

void ZuVaSceneModel::clear() {
    // Every filled channel is emptied, but its source is removed only if this model made it.
    for (int channel = 0; channel < kChannels; ++channel) {
        obs_source_t* source = obs_get_output_source(channel);
        if (!source) continue;
        if (ownsSource(source)) obs_source_remove(source);
        obs_source_release(source);
        obs_set_output_source(channel, nullptr);
    }
    for (obs_scene* scene : m_scenes) {
        removeItemSources(scene);
        obs_source_remove(obs_scene_get_source(scene));
    }
    // From here on the graphics thread gets null from currentSceneRef(), before the list's
    // references go.
    setCurrent(nullptr);
    for (obs_scene* scene : m_scenes) obs_scene_release(scene);
    m_scenes.clear();
    // Only the sources this widget made: others may be held elsewhere.
    for (obs_weak_source_t* weak : m_ownSources) {
        // Null once the source has been destroyed; the weak reference must be released either way.
        obs_source_t* source = obs_weak_source_get_source(weak);
        if (source) {
            obs_source_remove(source);
            obs_source_release(source);
        }
        obs_weak_source_release(weak);
    }
    m_ownSources.clear();
}

// ---- flags ----------------------------------------------------------------------------------------

void ZuVaSceneModel::setLocked(bool locked) {
    setSourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isLock", locked, true);
}

bool ZuVaSceneModel::locked() const {
    return sourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isLock");
}

// ZuVaSourceRegistry::placeItem() reads this flag to fit a scene's first item to the canvas, then
// clears it.
void ZuVaSceneModel::setItemFirst(bool first) {
    setSourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isFirst", first, false);
}

bool ZuVaSceneModel::itemFirst() const {
    return sourceFlag(m_currentScene ? obs_scene_get_source(m_currentScene) : nullptr, "isFirst");
}

void ZuVaSceneModel::setItemLocked(obs_scene_item* item, bool locked) {
    setSourceFlag(item ? obs_sceneitem_get_source(item) : nullptr, "isLock", locked, false);
}

bool ZuVaSceneModel::itemIsLocked(obs_scene_item* item) {
    return sourceFlag(item ? obs_sceneitem_get_source(item) : nullptr, "isLock");
}

// ---- placement ------------------------------------------------------------------------------------

namespace {

// Moves the item back so its box's top-left corner stays where it was before `change`.
template <typename Change>
void keepingTopLeft(obs_sceneitem_t* item, Change change) {
    // If the box's left edge was at 100 and `change` moves it to 60, the position gains 40 and the
    // edge is back at 100.
    vec3 before, after, unused;
    boundingBox(item, before, unused);
    change();
    boundingBox(item, after, unused);
    vec2 pos;
    obs_sceneitem_get_pos(item, &pos);
    pos.x += before.x - after.x;
    pos.y += before.y - after.y;
    obs_sceneitem_set_pos(item, &pos);
}

}  // namespace

void ZuVaSceneModel::nudgeSelected(int distance, MoveDir dir) {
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

void ZuVaSceneModel::fitSelected(int boundsType) {
    for (obs_sceneitem_t* item : selectedItems()) {
        uint32_t width = 0, height = 0;
        if (!engineBaseSize(width, height)) return;
        struct obs_transform_info info = {};
        vec2_set(&info.pos, 0.0f, 0.0f);
        info.rot = 0.0f;
        vec2_set(&info.scale, 1.0f, 1.0f);
        info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
        info.bounds_type = static_cast<obs_bounds_type>(boundsType);
        info.bounds_alignment = OBS_ALIGN_CENTER;
        // The bounds cover the whole base size, so the bounds type alone decides how the item
        // fills the canvas.
        vec2_set(&info.bounds, float(width), float(height));
        obs_sceneitem_set_info(item, &info);
    }
}

void ZuVaSceneModel::resetSelected() {
    for (obs_sceneitem_t* item : selectedItems()) {
        // The transform and the crop are applied together when the deferral ends, not one after
        // the other.
        obs_sceneitem_defer_update_begin(item);
        struct obs_transform_info info = {};
        vec2_set(&info.scale, 1.0f, 1.0f);
        info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
        info.bounds_type = OBS_BOUNDS_NONE;
        obs_sceneitem_set_info(item, &info);
        struct obs_sceneitem_crop crop = {};
        obs_sceneitem_set_crop(item, &crop);
        obs_sceneitem_defer_update_end(item);
    }
}

void ZuVaSceneModel::rotateSelected(float angle) {
    for (obs_sceneitem_t* item : selectedItems()) {
        keepingTopLeft(item, [item, angle] {
            float rotation = obs_sceneitem_get_rot(item) + angle;
            // Keeps the sum within one turn: 350 plus 20 gives 370, stored as 10, and -350 minus
            // 20 is stored as -10.
            if (rotation >= 360.0f)
                rotation -= 360.0f;
            else if (rotation <= -360.0f)
                rotation += 360.0f;
            obs_sceneitem_set_rot(item, rotation);
        });
    }
}

void ZuVaSceneModel::flipSelected(float x, float y) {
    for (obs_sceneitem_t* item : selectedItems()) {
        keepingTopLeft(item, [item, x, y] {
            vec2 scale;
            obs_sceneitem_get_scale(item, &scale);
            // A factor of -1 mirrors that axis and 1 leaves it alone; mirroring twice restores the
            // scale.
            scale.x *= x;
            scale.y *= y;
            obs_sceneitem_set_scale(item, &scale);
        });
    }
}

void ZuVaSceneModel::centerSelected() {
    uint32_t width = 0, height = 0;
    if (!engineBaseSize(width, height)) return;
    for (obs_sceneitem_t* item : selectedItems()) {
        vec3 tl, br;
        boundingBox(item, tl, br);
        vec2 pos;
        obs_sceneitem_get_pos(item, &pos);
        // Moves by the distance between the two centres: on a canvas 1920 wide, a box from 100 to
        // 500 has its centre at 300 and moves by 660.
        pos.x += float(width) / 2.0f - (tl.x + br.x) / 2.0f;
        pos.y += float(height) / 2.0f - (tl.y + br.y) / 2.0f;
        obs_sceneitem_set_pos(item, &pos);
    }
}

void ZuVaSceneModel::orderSelected(int movement) {
    for (obs_sceneitem_t* item : selectedItems())
        obs_sceneitem_set_order(item, static_cast<obs_order_movement>(movement));
    // A raised item may now cover a logo, so the logos go back on top.
    moveLogosToTop();
}

void ZuVaSceneModel::moveLogosToTop() {
    // The list is a copy made before the first move, so reordering does not disturb the loop.
    for (obs_sceneitem_t* item : currentItems())
        if (itemIsLogo(item)) obs_sceneitem_set_order(item, OBS_ORDER_MOVE_TOP);
}
