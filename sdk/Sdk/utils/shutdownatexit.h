#pragma once

namespace zuva {

// A function-local static of this type shuts a never-destroyed singleton down when static objects
// are destroyed at exit, so its jobs stop before the objects they use go.
template <typename T>
struct ShutDownAtExit {
    T* object;
    ~ShutDownAtExit() { object->shutDown(); }
};

}  // namespace zuva
