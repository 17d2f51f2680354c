#include "Sdk/v3/entity/api/chatreceivebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

ChatReceiveBean::ChatReceiveBean(const std::string& body) {
    Json::Value root;
    if (!json::parseObject(body, root)) return;
    send_session_id = json::getString(root, "send_session_id");
    receive_session_id = json::getString(root, "receive_session_id");
    add_time = json::getInt64(root, "add_time");
    message = json::getString(root, "message");
}

Chat ChatReceiveBean::toChat() const {
    Chat chat;
    chat.setSend_session_id(send_session_id);
    chat.setReceive_session_id(receive_session_id);
    chat.setAdd_time(add_time);
    chat.setMessage(message);
    return chat;
}

}  // namespace zuva
