/*
 * Fills a chat push with the base class's readCommon() and makes a Chat with copyCommonTo(),
 * adding no members of its own.
 */
#include "Sdk/v3/entity/api/chatreceivebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

ChatReceiveBean::ChatReceiveBean(const std::string& body) : ChatReceiveBean(json::objectOf(body)) {}

ChatReceiveBean::ChatReceiveBean(const Json::Value& root) { readCommon(root); }

Chat ChatReceiveBean::toChat() const {
    Chat chat;
    copyCommonTo(chat);
    return chat;
}

}  // namespace zuva
