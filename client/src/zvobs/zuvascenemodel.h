#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <mutex>

#include "zvobs/zuvapreviewtypes.h"

struct obs_data;
struct obs_scene;
struct obs_scene_item;
struct obs_source;
struct obs_weak_source;

// The preview widget's scenes: the ones it made with one current scene, the current item, every
// source it made (so clearing removes those and no others), the flags kept in a scene's or item's
// settings and the placement operations on the current scene's selected items.
//
// GUI thread only, except currentSceneRef(), which the engine's graphics thread calls while drawing.
class ZuVaSceneModel {
public:
    // Called with the name of each source a removed scene takes with it.
    using SourceGoing = std::function<void(const QString& name)>;

    ZuVaSceneModel() = default;
    ~ZuVaSceneModel();
    ZuVaSceneModel(const ZuVaSceneModel&) = delete;
    ZuVaSceneModel& operator=(const ZuVaSceneModel&) = delete;

    void setSourceGoing(SourceGoing going) { m_sourceGoing = std::move(going); }

    // A name not used before in this process for that word, nor by an engine source.
    static QString newName(const QString& word);
    // Makes an engine source and remembers it as this widget's own.
    obs_source* createSource(const char* kind, const QString& name, obs_data* settings = nullptr);
    bool ownsSource(obs_source* source) const;
    // Adds the source to the current scene, visible.
    obs_scene_item* addToScene(obs_source* source);
    QList<obs_scene_item*> itemsOf(obs_scene* scene) const;
    QList<obs_scene_item*> currentItems() const { return itemsOf(m_currentScene); }
    QList<obs_scene_item*> selectedItems() const;

    // Scenes.
    obs_scene* createScene();
    obs_scene* current() const { return m_currentScene; }
    QList<obs_scene*> scenes() const { return m_scenes; }
    int indexOf(obs_scene* scene) const { return m_scenes.indexOf(scene); }
    void setCurrent(obs_scene* scene);
    // The current scene's source with a reference of its own, or null; any thread.
    obs_source* currentSceneRef();
    // Takes a scene out of the list: its items' sources are removed and output channel 0 no longer
    // shows it. The scene itself stays alive until dispose().
    void detach(obs_scene* scene);
    void dispose(obs_scene* scene);
    // Removes every scene, every output channel holding a source of this widget's, and every source
    // it made.
    void clear();

    // Flags in the current scene's settings, and an item's lock.
    void setLocked(bool locked);
    bool locked() const;
    void setItemFirst(bool first);
    bool itemFirst() const;
    static void setItemLocked(obs_scene_item* item, bool locked);
    static bool itemIsLocked(obs_scene_item* item);

    // The item pointer editing last selected (one reference held).
    obs_scene_item* currentItem() const { return m_currentItem; }
    void setCurrentItem(obs_scene_item* item);

    // Placement of the current scene's selected items.
    void nudgeSelected(int distance, MoveDir dir);
    // `boundsType` is the engine's bounds type (fit inside or stretch).
    void fitSelected(int boundsType);
    void resetSelected();
    void rotateSelected(float angle);
    void flipSelected(float x, float y);
    void centerSelected();
    // `movement` is the engine's order movement.
    void orderSelected(int movement);
    // Logos stay above every other item of the current scene.
    void moveLogosToTop();

private:
    void removeItemSources(obs_scene* scene);

    QList<obs_scene*> m_scenes;
    obs_scene* m_currentScene = nullptr;
    // Guards the current scene pointer against the graphics thread's drawing.
    std::mutex m_sceneMutex;
    obs_scene_item* m_currentItem = nullptr;
    QList<obs_weak_source*> m_ownSources;
    SourceGoing m_sourceGoing;
};
