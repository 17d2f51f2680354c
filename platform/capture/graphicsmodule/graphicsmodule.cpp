// The engine's graphics module as libobs loads it: libobs-opengl, a dependency of this module where
// libobs finds every export but these two, with its context's entry and exit wrapped so that the GL
// context a thread of the caller has current is set aside while the engine's is (see callergl.h).
// libobs enters its context through here on every thread: its graphics thread, obs_enter_graphics,
// source creation and destruction, displays.
#include <dlfcn.h>
#include <obs/util/base.h>

#include "../callergl.h"

struct gs_device;

namespace {

using ContextCall = void (*)(gs_device*);

// libobs-opengl's own, the next definitions after this module's.
ContextCall engineCall(const char* name) {
    auto call = reinterpret_cast<ContextCall>(dlsym(RTLD_NEXT, name));
    if (!call) blog(LOG_ERROR, "capture: libobs-opengl has no %s", name);
    return call;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void device_enter_context(gs_device* device) {
    static const ContextCall enter = engineCall("device_enter_context");
    zvcapture::setCallerGlAside();
    if (enter) enter(device);
}

__attribute__((visibility("default"))) void device_leave_context(gs_device* device) {
    static const ContextCall leave = engineCall("device_leave_context");
    if (leave) leave(device);
    zvcapture::restoreCallerGl();
}

}  // extern "C"
