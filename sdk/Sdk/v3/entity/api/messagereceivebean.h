#pragma once

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace zuva {

// What a chat push and a remote call push have in common: sender, receiver, time and text.
// Read leniently: a member missing or of another JSON type keeps its default.
class MessageReceiveBean {
public:
    std::string send_session_id;
    std::string receive_session_id;
    int64_t add_time = 0;
    std::string message;

protected:
    MessageReceiveBean() = default;
    // Reads the common members of the parsed push into these fields; false (and nothing read) when
    // the push is not a JSON object.
    bool readCommon(const Json::Value& root);

    // Copies the common fields into a Chat or an Rpc (the records name them alike).
    template <typename Message>
    void copyCommonTo(Message& record) const {
        record.setSend_session_id(send_session_id);
        record.setReceive_session_id(receive_session_id);
        record.setAdd_time(add_time);
        record.setMessage(message);
    }
};

}  // namespace zuva
