#pragma once

#include <list>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Published streams of the room and media-id answers.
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
