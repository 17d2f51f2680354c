// The caller's own GL context, set aside while the engine's is current on the caller's thread. A
// thread of a Qt program keeps its last GL context current (the GUI thread's once a web page or a GL
// widget has drawn): over a GLX context the engine's EGL context cannot be made current
// (EGL_BAD_ACCESS: its textures, its video and its pictures are never made), and over an EGL one the
// engine would leave none current behind the caller's back. Used by the graphics module at each entry
// to the engine's context, and by the video reset and shut-down, which make and destroy that context.
// Internal to platform/capture.
#ifndef ZV_CAPTURE_CALLERGL_H
#define ZV_CAPTURE_CALLERGL_H

namespace zvcapture {

// Releases the context current on this thread and makes it current again at the last release's end;
// nested uses on one thread do the work once. Nothing is done on a thread inside the engine's own
// graphics context (the graphics thread, or between obs_enter_graphics and obs_leave_graphics).
void setCallerGlAside();
void restoreCallerGl();

// For a whole call.
class CallerGlAside {
public:
    CallerGlAside() { setCallerGlAside(); }
    ~CallerGlAside() { restoreCallerGl(); }
    CallerGlAside(const CallerGlAside&) = delete;
    CallerGlAside& operator=(const CallerGlAside&) = delete;
};

}  // namespace zvcapture

#endif
