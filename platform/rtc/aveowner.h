// The engine's owner in a process: the Ave* calls reach the engine of the one owner that exists,
// made on the first call. Its program's main makes it before the first call and destroys it at the
// end: the streams, previews, device tests and the device monitor stop, then the event thread,
// and the engine is freed. An Ave* call while no owner exists is a fault of the program: it stops
// with a message.
#pragma once

#include <memory>

namespace ave {

class EngineOwner {
public:
    EngineOwner();
    ~EngineOwner();
    EngineOwner(const EngineOwner&) = delete;
    EngineOwner& operator=(const EngineOwner&) = delete;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ave
