#pragma once

#include "Sdk/v3/entity/api/pkgreceivebean.h"

namespace zuva {

// What the signalling core hands the package manager.
class SecretPkgManagerListener {
public:
    virtual void onSecretPkgReceive(const PkgReceiveBean& bean) = 0;

protected:
    ~SecretPkgManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
