#pragma once

#include "Sdk/v3/entity/chat.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Receives chat messages whose sender is known.
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT ChatListener {
public:
    virtual void onChatReceive(const Chat& chat) = 0;
    virtual ~ChatListener() = default;
};

}  // namespace zuva
