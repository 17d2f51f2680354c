#pragma once

#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/pkglistener.h"

namespace zuva {

// The package listeners.
class PkgManagerBase : public Manager<PkgListener*> {
protected:
    ~PkgManagerBase() = default;
};

}  // namespace zuva
