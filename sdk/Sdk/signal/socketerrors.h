#pragma once

#include <cerrno>

namespace zuva {

// A socket call that failed with one of these is tried again later; any other error ends the link.
inline bool isTransientSocketError(int err) { return err == EINTR || err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace zuva
