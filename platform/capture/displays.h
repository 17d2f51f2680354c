// The displays this process made through the layer. libobs destroys every display left at its
// shut-down, while their owners (preview widgets) may still hold them: a call on a display the
// engine no longer has does nothing, and the render loop stops counting it. Internal to
// platform/capture.
#ifndef ZV_CAPTURE_DISPLAYS_H
#define ZV_CAPTURE_DISPLAYS_H

#include "zuvashowmodule.h"

namespace zvcapture {

using DisplayDraw = void (*)(void* param, uint32_t cx, uint32_t cy);

obs_display_t* createDisplay(const struct gs_init_data* graphics_data, uint32_t background_color);
void destroyDisplay(obs_display_t* display);
void addDisplayDraw(obs_display_t* display, DisplayDraw draw, void* param);
void removeDisplayDraw(obs_display_t* display, DisplayDraw draw, void* param);
void resizeDisplay(obs_display_t* display, uint32_t cx, uint32_t cy);
// Before the engine shuts down: destroys the displays left and forgets them.
void destroyAllDisplays();

}  // namespace zvcapture

#endif
