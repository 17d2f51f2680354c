/*
 * Implements a room state of four texts in a StatusPrivate block. A copy gets its own block, so
 * changing it leaves the source alone, while a move passes the block on and leaves d null in the
 * source. Both data() overloads handle that null.
 */
#include "Sdk/v3/entity/status.h"

namespace zuva {

class StatusPrivate {
public:
    std::string sessionId;
    std::string statusId;
    std::string tag;
    std::string statusExtend;
};

Status::Status() : d(new StatusPrivate) {}
Status::Status(const Status& other) : d(new StatusPrivate(other.data())) {}
Status::Status(Status&& other) noexcept : d(std::move(other.d)) {}
Status::~Status() = default;

Status& Status::operator=(const Status& other) {
    // The new block is complete before reset frees the old one, so a failed copy leaves this
    // status unchanged.
    if (this != &other) d.reset(new StatusPrivate(other.data()));
    return *this;
}

Status& Status::operator=(Status&& other) noexcept {
    if (this != &other) d = std::move(other.d);
    return *this;
}

const StatusPrivate& Status::data() const {
    // Lets a moved-from status be read, or copied from, as four empty texts.
    static const StatusPrivate defaults;
    return d ? *d : defaults;
}

StatusPrivate& Status::data() {
    // Restores a block before a write, so setters work after a move.
    if (!d) d.reset(new StatusPrivate);
    return *d;
}

std::string Status::getSession_id() const { return data().sessionId; }
void Status::setSession_id(const std::string& value) { data().sessionId = value; }
std::string Status::getStatus_id() const { return data().statusId; }
void Status::setStatus_id(const std::string& value) { data().statusId = value; }
std::string Status::getTag() const { return data().tag; }
void Status::setTag(const std::string& value) { data().tag = value; }
std::string Status::getStatus_extend() const { return data().statusExtend; }
void Status::setStatus_extend(const std::string& value) { data().statusExtend = value; }

}  // namespace zuva
