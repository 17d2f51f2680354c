#pragma once

#include "Sdk/zvexport.h"

namespace zuva {

// The SDK version the application gives at start-up.
class ZV_EXPORT ZuvaSDKVersion {
public:
    // Type 2 makes start-up create the room managers.
    static constexpr int kRoomManagersType = 2;

    ZuvaSDKVersion() = default;
    explicit ZuvaSDKVersion(long code) : versionCode(code) {}

    long versionCode = 0;
    int versionType = 0;
};

}  // namespace zuva
