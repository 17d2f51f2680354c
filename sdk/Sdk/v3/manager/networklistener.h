#pragma once

#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

// Kept for the exported interface; nothing implements or calls it.
class ZV_EXPORT NetWorkListener {
public:
    virtual void requestDidFailed(int /*code*/) {}
    virtual void requestDidSuccess(const std::string& /*reply*/, int /*code*/) {}

protected:
    ~NetWorkListener() = default;  // not deleted through this interface
};

}  // namespace zuva
