#pragma once

#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

// The outcome of one asynchronous request.
// Called once, on an SDK thread (often the request's own queue): a callback that blocks waiting
// for another thread holds up the requests queued after it.
class ZV_EXPORT ReceiptListener {
public:
    virtual ~ReceiptListener() = default;
    virtual void onSuccess() = 0;
    virtual void onSuccess(const std::string& /*reply*/) {}
    virtual void onError() = 0;
    virtual void onError(const std::string& /*error*/) { onError(); }
};

}  // namespace zuva
