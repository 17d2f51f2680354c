#pragma once

#include "Sdk/v3/entity/chat.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Receives chat messages whose sender is known.
class ZV_EXPORT ChatListener {
public:
    virtual void onChatReceive(const Chat& chat) = 0;
    virtual ~ChatListener() = default;
};

}  // namespace zuva
