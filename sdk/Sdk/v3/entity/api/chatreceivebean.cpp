#include "Sdk/v3/entity/api/chatreceivebean.h"

#include <json/json.h>

namespace zuva {

ChatReceiveBean::ChatReceiveBean(const std::string& body) {
    Json::Value root;
    readCommon(body, root);
}

Chat ChatReceiveBean::toChat() const {
    Chat chat;
    copyCommonTo(chat);
    return chat;
}

}  // namespace zuva
