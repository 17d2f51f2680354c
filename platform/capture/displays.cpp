#include "displays.h"

#include <mutex>
#include <set>

#include "renderloop.h"

namespace zvcapture {
namespace {

// The displays alive in the engine. The mutex is held across the engine's call on one, so a
// display is never destroyed under a caller; no graphics-thread path takes it (draw callbacks do not).
struct Displays {
    std::mutex mutex;
    std::set<obs_display_t*> alive;  // guarded by mutex
};

Displays& displays() {
    static Displays instance;
    return instance;
}

}  // namespace

obs_display_t* createDisplay(const struct gs_init_data* graphics_data, uint32_t background_color) {
    if (!obs_initialized()) return nullptr;
    Displays& d = displays();
    std::lock_guard<std::mutex> lock(d.mutex);
    obs_display_t* display = obs_display_create(graphics_data, background_color);
    if (!display) return nullptr;
    d.alive.insert(display);
    noteDisplay(+1);
    return display;
}

void destroyDisplay(obs_display_t* display) {
    Displays& d = displays();
    std::lock_guard<std::mutex> lock(d.mutex);
    // A widget that outlives the engine's shut-down has nothing left to destroy.
    if (!display || d.alive.erase(display) == 0) return;
    obs_display_destroy(display);
    noteDisplay(-1);
}

void addDisplayDraw(obs_display_t* display, DisplayDraw draw, void* param) {
    Displays& d = displays();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.alive.count(display)) obs_display_add_draw_callback(display, draw, param);
}

void removeDisplayDraw(obs_display_t* display, DisplayDraw draw, void* param) {
    Displays& d = displays();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.alive.count(display)) obs_display_remove_draw_callback(display, draw, param);
}

void resizeDisplay(obs_display_t* display, uint32_t cx, uint32_t cy) {
    Displays& d = displays();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.alive.count(display)) obs_display_resize(display, cx, cy);
}

void destroyAllDisplays() {
    Displays& d = displays();
    std::lock_guard<std::mutex> lock(d.mutex);
    for (obs_display_t* display : d.alive) {
        obs_display_destroy(display);
        noteDisplay(-1);
    }
    d.alive.clear();
}

}  // namespace zvcapture
