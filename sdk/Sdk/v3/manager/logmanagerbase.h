#pragma once

#include "Sdk/v3/manager/loglistener.h"
#include "Sdk/v3/manager/manager.h"

namespace zuva {

// The log listeners that receive every diagnostic line.
class LogManagerBase : public Manager<LogListener*> {
public:
    LogManagerBase() = default;
    ~LogManagerBase() = default;
};

}  // namespace zuva
