/*
 * Has the X server write the root window's picture into a memory segment that both processes map,
 * so the pixels do not travel over the connection. open checks the screen, makes the segment and
 * has the server attach it; each grab then refills that one buffer. Its pointer therefore holds
 * the picture until the next grab, and is gone after close, which a new open, a failed open and
 * the destructor run.
 */
#include "screengrab.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "zuvashowmodule.h"

namespace zvcapture {

// The defaults mean "not made yet", which lets close undo an open that stopped halfway.
struct ScreenGrab::Parts {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    uint32_t width = 0, height = 0;
    int shmid = -1;
    uint8_t* data = nullptr;
    xcb_shm_seg_t segment = 0;
    bool attached = false;
};

ScreenGrab::~ScreenGrab() { close(); }

bool ScreenGrab::open(uint32_t width, uint32_t height) {
    close();
    parts_ = new Parts;
    Parts& p = *parts_;
    p.connection = xcb_connect(nullptr, nullptr);
    const char* refusal = nullptr;
    xcb_screen_t* screen = nullptr;
    if (xcb_connection_has_error(p.connection)) {
        refusal = "no X display";
    } else {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(p.connection, &xcb_shm_id);
        screen = xcb_setup_roots_iterator(xcb_get_setup(p.connection)).data;
        if (!shm || !shm->present)
            refusal = "no X shared memory";
        else if (!screen || screen->width_in_pixels != width || screen->height_in_pixels != height)
            refusal = "the screen is not the video's size";
        else if (screen->root_depth != 24 && screen->root_depth != 32)
            refusal = "the screen's depth is not 24 or 32 bits";
    }
    if (!refusal) {
        p.root = screen->root;
        p.width = width;
        p.height = height;
        // The cast widens the product before it is computed: 1920 x 1080 takes 8294400 bytes.
        p.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(width) * height * 4, IPC_CREAT | 0600);
        void* address = p.shmid >= 0 ? shmat(p.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        // Marked for removal at once: the segment goes with the last detach, even if this process dies.
        if (p.shmid >= 0) shmctl(p.shmid, IPC_RMID, nullptr);
        // shmat reports failure as -1, not as null.
        if (address == reinterpret_cast<void*>(-1)) {
            refusal = "no shared memory segment";
        } else {
            p.data = static_cast<uint8_t*>(address);
            p.segment = xcb_generate_id(p.connection);
            // Waits for the server's answer, since a refused attach would otherwise show up only
            // later; a null error means it succeeded.
            xcb_generic_error_t* error = xcb_request_check(
                p.connection, xcb_shm_attach_checked(p.connection, p.segment, static_cast<uint32_t>(p.shmid), 0));
            p.attached = !error;
            std::free(error);
            if (!p.attached) refusal = "the X server did not attach the segment";
        }
    }
    if (refusal) {
        blog(LOG_INFO, "capture: the screen is not read directly (%s)", refusal);
        close();
        return false;
    }
    return true;
}

const uint8_t* ScreenGrab::grab(uint32_t* linesize) {
    if (!parts_ || !parts_->attached) return nullptr;
    Parts& p = *parts_;
    // The reply arrives after the server has filled the segment, so waiting for it is what makes
    // the data complete.
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        p.connection,
        xcb_shm_get_image(p.connection, p.root, 0, 0, static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height),
                          ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, p.segment, 0),
        nullptr);
    const bool read = reply != nullptr;
    std::free(reply);
    if (!read) return nullptr;
    *linesize = p.width * 4;
    return p.data;
}

void ScreenGrab::close() {
    if (!parts_) return;
    Parts& p = *parts_;
    if (p.attached) xcb_shm_detach(p.connection, p.segment);
    if (p.connection) xcb_disconnect(p.connection);
    if (p.data) shmdt(p.data);
    delete parts_;
    parts_ = nullptr;
}

}  // namespace zvcapture
