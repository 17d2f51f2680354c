#pragma once

#include <memory>
#include <string>

#include "Sdk/v3/entity/user.h"
#include "Sdk/zvexport.h"

namespace zuva {

class RpcPrivate;

// A remote call message; the User part is the sender.
class ZV_EXPORT Rpc : public User {
public:
    Rpc();
    Rpc(const User& sender);
    Rpc(User&& sender);
    Rpc(const Rpc& other);
    Rpc(Rpc&& other);  // the sender part is copied, the message fields taken over
    Rpc& operator=(const Rpc& other);
    Rpc& operator=(Rpc&& other);
    Rpc& operator=(const User& sender);  // replaces the sender part only
    Rpc& operator=(User&& sender);
    ~Rpc();

    std::string getSend_session_id() const;
    void setSend_session_id(const std::string& value);
    std::string getReceive_session_id() const;
    void setReceive_session_id(const std::string& value);
    std::string getMessage() const;
    void setMessage(const std::string& value);
    long long getAdd_time() const;
    void setAdd_time(long long value);
    long long getType() const;
    void setType(long long value);
    int getDelay() const;
    void setDelay(int value);
    int getSend_type() const;
    void setSend_type(int value);

private:
    const RpcPrivate& data() const;
    RpcPrivate& data();

    std::unique_ptr<RpcPrivate> d;
};

}  // namespace zuva
