#pragma once

#include <memory>
#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

class StatusPrivate;

// A room state. Two statuses are the same status when their status ids are equal.
class ZV_EXPORT Status {
public:
    Status();
    Status(const Status& other);
    Status(Status&& other) noexcept;
    Status& operator=(const Status& other);
    Status& operator=(Status&& other) noexcept;
    ~Status();

    std::string getSession_id() const;
    void setSession_id(const std::string& value);
    std::string getStatus_id() const;
    void setStatus_id(const std::string& value);
    std::string getTag() const;
    void setTag(const std::string& value);
    std::string getStatus_extend() const;
    void setStatus_extend(const std::string& value);

private:
    const StatusPrivate& data() const;
    StatusPrivate& data();

    std::unique_ptr<StatusPrivate> d;
};

}  // namespace zuva
