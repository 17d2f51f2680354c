#pragma once

#include <list>
#include <string>

#include "Sdk/v3/entity/status.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/statuslistener.h"

namespace zuva {

// The room-state manager as the facade and the other managers see it.
class StatusManagerListener {
public:
    virtual std::list<Status> getStatusArr(const std::string& tag) = 0;
    virtual void pushStatus(const std::string& tag, const std::string& statusExtend) = 0;
    virtual void pushStatus(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt) = 0;
    virtual void deleteStatus(const std::string& statusId) = 0;
    virtual void deleteStatus(const std::string& statusId, ReceiptListener* receipt) = 0;
    virtual void updateStatus(const std::string& statusId, const std::string& statusExtend,
                              ReceiptListener* receipt) = 0;
    virtual void addListener(StatusListener* /*listener*/) {}
    virtual void removeListener(StatusListener* /*listener*/) {}
    virtual void clearListener() {}

protected:
    ~StatusManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
