/*
 * Parks whichever GLX or EGL context the calling thread has current and puts it back later. The
 * outermost set-aside fills a per-thread record and releases the context; the matching restore
 * reads that record and clears it. Both calls of a pair must therefore run on the same thread.
 */
#include "callergl.h"

#include <EGL/egl.h>
#include <GL/glx.h>
#include <obs/graphics/graphics.h>
#include <obs/util/base.h>

namespace zvcapture {
namespace {

struct CallerGl {
    int depth = 0;
    // GLX: what Qt's xcb platform uses by default.
    Display* glxDisplay = nullptr;
    GLXDrawable glxDraw = None;
    GLXDrawable glxRead = None;
    GLXContext glxContext = nullptr;
    // EGL: Qt on EGL (or another EGL user on the thread).
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLSurface eglDraw = EGL_NO_SURFACE;
    EGLSurface eglRead = EGL_NO_SURFACE;
    EGLContext eglContext = EGL_NO_CONTEXT;
    EGLenum eglApi = EGL_NONE;
};

thread_local CallerGl threadCallerGl;

void setAside(CallerGl& saved) {
    // The engine's own context is current here: nothing of the caller's to set aside.
    if (gs_get_context()) return;
    if (GLXContext context = glXGetCurrentContext()) {
        saved.glxDisplay = glXGetCurrentDisplay();
        saved.glxDraw = glXGetCurrentDrawable();
        saved.glxRead = glXGetCurrentReadDrawable();
        // The context is recorded only once its release succeeds, so a null glxContext tells
        // restore() there is nothing to make current.
        if (saved.glxDisplay && glXMakeContextCurrent(saved.glxDisplay, None, None, nullptr))
            saved.glxContext = context;
        else
            blog(LOG_WARNING, "capture: the caller's GLX context cannot be released");
        return;
    }
    // EGL keeps a bound API per thread, and eglGetCurrentContext answers for that one.
    const EGLenum api = eglQueryAPI();
    if (EGLContext context = eglGetCurrentContext(); context != EGL_NO_CONTEXT) {
        saved.eglDisplay = eglGetCurrentDisplay();
        saved.eglDraw = eglGetCurrentSurface(EGL_DRAW);
        saved.eglRead = eglGetCurrentSurface(EGL_READ);
        saved.eglApi = api;
        if (eglMakeCurrent(saved.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
            saved.eglContext = context;
        else
            blog(LOG_WARNING, "capture: the caller's EGL context cannot be released: 0x%x", eglGetError());
    }
}

void restore(CallerGl& saved) {
    if (saved.glxContext &&
        !glXMakeContextCurrent(saved.glxDisplay, saved.glxDraw, saved.glxRead, saved.glxContext))
        blog(LOG_WARNING, "capture: the caller's GLX context cannot be made current again");
    if (saved.eglContext != EGL_NO_CONTEXT) {
        // The engine may have bound another API meanwhile, and eglMakeCurrent does not bind the
        // caller's again.
        eglBindAPI(saved.eglApi);
        if (!eglMakeCurrent(saved.eglDisplay, saved.eglDraw, saved.eglRead, saved.eglContext))
            blog(LOG_WARNING, "capture: the caller's EGL context cannot be made current again: 0x%x",
                 eglGetError());
    }
    // Stale handles left here would be made current by a later restore whose set-aside found no
    // context.
    saved = CallerGl();
}

}  // namespace

void setCallerGlAside() {
    CallerGl& saved = threadCallerGl;
    if (saved.depth++ == 0) setAside(saved);
}

void restoreCallerGl() {
    CallerGl& saved = threadCallerGl;
    // Two nested set-asides bring depth to 2: the first restore leaves 1 and returns, the second
    // reaches 0 and restores. A surplus call at 0 does nothing.
    if (saved.depth == 0 || --saved.depth > 0) return;
    restore(saved);
}

}  // namespace zvcapture
