#pragma once

#include "Sdk/v3/entity/pkg.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Application packages from other members.
class ZV_EXPORT PkgListener {
public:
    virtual ~PkgListener() = default;
    virtual void onPkgReceive(const Pkg& /*pkg*/) {}
};

}  // namespace zuva
