/*
 * Stores a remote call as a User base for the sender plus an RpcPrivate block for the call's own
 * fields. Copying duplicates both parts, while moving copies the sender and transfers the block. A
 * moved-from call has a null d, so the accessors reach the fields through data() and stay usable.
 */
#include "Sdk/v3/entity/rpc.h"

namespace zuva {

class RpcPrivate {
public:
    std::string sendSessionId;
    std::string receiveSessionId;
    std::string message;
    long long type = 0;
    int delay = 0;
    int sendType = 0;
    long long addTime = 0;
};

Rpc::Rpc() : d(new RpcPrivate) {}
// The sender fills just the User base; both session ids of the message start empty and must be set
// separately.
Rpc::Rpc(const User& sender) : User(sender), d(new RpcPrivate) {}
Rpc::Rpc(User&& sender) : User(std::move(sender)), d(new RpcPrivate) {}
Rpc::Rpc(const Rpc& other) : User(other), d(new RpcPrivate(other.data())) {}
Rpc::Rpc(Rpc&& other) : User(static_cast<const User&>(other)), d(std::move(other.d)) {}
Rpc::~Rpc() = default;

Rpc& Rpc::operator=(const Rpc& other) {
    if (this != &other) {
        User::operator=(static_cast<const User&>(other));
        // Going through other.data() lets a moved-from call be copied too: the target then gets
        // default fields.
        d.reset(new RpcPrivate(other.data()));
    }
    return *this;
}

Rpc& Rpc::operator=(Rpc&& other) {
    if (this != &other) {
        User::operator=(static_cast<const User&>(other));
        d = std::move(other.d);
    }
    return *this;
}

Rpc& Rpc::operator=(const User& sender) {
    // The block is left alone, so the message, type, delay and times survive a change of sender.
    User::operator=(sender);
    return *this;
}

Rpc& Rpc::operator=(User&& sender) {
    User::operator=(std::move(sender));
    return *this;
}

const RpcPrivate& Rpc::data() const {
    // Shared by all calls without a block and const, so no setter can alter it.
    static const RpcPrivate defaults;
    return d ? *d : defaults;
}

RpcPrivate& Rpc::data() {
    // Setters on a moved-from call land here first; fields not set afterwards are empty or 0.
    if (!d) d.reset(new RpcPrivate);
    return *d;
}

std::string Rpc::getSend_session_id() const { return data().sendSessionId; }
void Rpc::setSend_session_id(const std::string& value) { data().sendSessionId = value; }
std::string Rpc::getReceive_session_id() const { return data().receiveSessionId; }
void Rpc::setReceive_session_id(const std::string& value) { data().receiveSessionId = value; }
std::string Rpc::getMessage() const { return data().message; }
void Rpc::setMessage(const std::string& value) { data().message = value; }
long long Rpc::getAdd_time() const { return data().addTime; }
void Rpc::setAdd_time(long long value) { data().addTime = value; }
long long Rpc::getType() const { return data().type; }
void Rpc::setType(long long value) { data().type = value; }
int Rpc::getDelay() const { return data().delay; }
void Rpc::setDelay(int value) { data().delay = value; }
int Rpc::getSend_type() const { return data().sendType; }
void Rpc::setSend_type(int value) { data().sendType = value; }

}  // namespace zuva
