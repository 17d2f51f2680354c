#pragma once

#include "Sdk/v3/manager/getuserlistener.h"
#include "Sdk/v3/manager/manager.h"

namespace zuva {

// The listeners waiting for members fetched on request.
class GetUserManagerBase : public Manager<GetUserListener*> {
protected:
    ~GetUserManagerBase() = default;
};

}  // namespace zuva
