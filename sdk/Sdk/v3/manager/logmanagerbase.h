#pragma once

#include "Sdk/v3/manager/loglistener.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/zvexport.h"

namespace zuva {

// The log listeners that receive every diagnostic line.
class ZV_EXPORT LogManagerBase : public Manager<LogListener*> {
public:
    LogManagerBase() = default;
    ~LogManagerBase() = default;
};

}  // namespace zuva
