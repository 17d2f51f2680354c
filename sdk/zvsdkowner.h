#pragma once

#include <memory>

#include "Sdk/zvexport.h"

namespace zuva {

// The library's parts in one process: the signalling SDK's, the media SDK's (made on first use),
// the system audio and the media engine. A program's main makes one before it uses the library and
// destroys it after its event loop: the media SDK is shut down first, then the signalling SDK, and
// their parts are destroyed in that order, the engine last. When the media SDK's quit did not end
// within its deadline, a task of it still runs and nothing is destroyed: the parts are left to the
// process exit, which the program then reaches all the same. Using the library while none exists is
// a fault of the program: it stops with a message. One at a time.
class ZV_EXPORT ZvSdkOwner {
public:
    ZvSdkOwner();
    ~ZvSdkOwner();
    ZvSdkOwner(const ZvSdkOwner&) = delete;
    ZvSdkOwner& operator=(const ZvSdkOwner&) = delete;

    // Whether an owner exists in this process.
    static bool exists();

    struct Parts;

private:
    std::unique_ptr<Parts> parts;
};

}  // namespace zuva
