// The engine on a thread that has a GL context of its own current (as a Qt program's GUI thread has
// once a web page or a GL widget has drawn): a GLX context, the one glvnd will not let an EGL
// context be made current over. The engine starts, its sources are made and its frames show their
// pictures on that thread, and the caller's context is current again after each call.
#include <gtest/gtest.h>

#include <array>

#include "capturetestsupport.h"

// After gtest's headers, which name a type None.
#include <GL/gl.h>
#include <GL/glx.h>

using namespace zvcapturetest;

namespace {

const uint32_t kBackground = 0xFF804020;
const uint32_t kWindowColor = 0xFF2040E0;

// A GLX context current on this thread, drawing to a small window of its own.
class CallerGlxContext {
public:
    CallerGlxContext() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
        XVisualInfo* visual = glXChooseVisual(display_, DefaultScreen(display_), attributes);
        if (!visual) return;
        XSetWindowAttributes windowAttributes = {};
        windowAttributes.colormap =
            XCreateColormap(display_, RootWindow(display_, visual->screen), visual->visual, AllocNone);
        window_ = XCreateWindow(display_, RootWindow(display_, visual->screen), 0, 0, 16, 16, 0, visual->depth,
                                InputOutput, visual->visual, CWColormap, &windowAttributes);
        context_ = glXCreateContext(display_, visual, nullptr, True);
        XFree(visual);
        if (context_ && !glXMakeCurrent(display_, window_, context_)) context_ = nullptr;
    }
    ~CallerGlxContext() {
        if (!display_) return;
        glXMakeCurrent(display_, None, nullptr);
        if (context_) glXDestroyContext(display_, context_);
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    CallerGlxContext(const CallerGlxContext&) = delete;
    CallerGlxContext& operator=(const CallerGlxContext&) = delete;

    GLXContext context() const { return context_; }
    bool isCurrent() const {
        return context_ && glXGetCurrentContext() == context_ && glXGetCurrentDrawable() == window_;
    }
    // Draws with the context: its clear colour read back from its own picture.
    std::array<int, 3> clearedTo(float red, float green, float blue) const {
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        unsigned char pixel[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }

private:
    Display* display_;
    Window window_ = 0;
    GLXContext context_ = nullptr;
};

}  // namespace

TEST(CaptureBesideCallerGl, EngineWorksAndTheCallersContextStaysCurrent) {
    CallerGlxContext caller;
    ASSERT_TRUE(caller.isCurrent());
    ColouredWindow window(100, 80, 320, 240, kWindowColor);

    // The video reset makes the engine's graphics on this thread.
    ASSERT_TRUE(startEngine(kBackground));
    EXPECT_TRUE(caller.isCurrent());
    // The screen's source makes its texture on this thread.
    ChannelScene scene("beside");
    obs_source_t* source = screenRegionSource("desktop", 100, 80, 320, 240);
    ASSERT_NE(source, nullptr);
    scene.add(source);
    obs_source_release(source);
    EXPECT_TRUE(caller.isCurrent());
    {
        FrameTap tap;
        const std::vector<FrameTap::Expectation> points = {
            {4, 4, kWindowColor}, {300, 220, kWindowColor}, {400, 300, kBackground}};
        EXPECT_TRUE(tap.waitForColors(points)) << tap.describe(points);
    }
    EXPECT_TRUE(caller.isCurrent());

    // Inside the engine's context the caller's is set aside, and current again after it.
    obs_enter_graphics();
    EXPECT_NE(gs_get_context(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    obs_enter_graphics();  // nested: the caller's comes back only at the outer leave
    obs_leave_graphics();
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    obs_leave_graphics();
    EXPECT_TRUE(caller.isCurrent());
    const std::array<int, 3> drawn = caller.clearedTo(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(drawn, (std::array<int, 3>{0, 255, 0}));
}
