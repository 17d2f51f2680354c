#pragma once

#include <list>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Published streams of the room and media-id answers.
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT StreamListener {
public:
    virtual ~StreamListener() = default;
    virtual void onStreamCreated(const Stream& /*stream*/) {}
    virtual void onStreamDestroyed(const Stream& /*stream*/) {}
    virtual void onStreamChanged(const Stream& /*stream*/) {}
    virtual void onStreamList(const std::list<Stream>& /*streams*/) {}
    virtual void onMediaIds(const std::list<unsigned int>& /*ids*/) {}
};

}  // namespace zuva
