/*
 * Reads a session grant into five fields, of which toSession() hands on two. The server address,
 * its port and the client id do not reach the Session, so code needing them must take them from
 * the bean.
 */
#include "Sdk/v3/entity/api/sessionbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

SessionBean::SessionBean(const std::string& body) : SessionBean(json::objectOf(body)) {}

SessionBean::SessionBean(const Json::Value& root) {
    if (!root.isObject()) return;
    session_token = json::getString(root, "session_token");
    session_id = json::getString(root, "session_id");
    server_ip = json::getString(root, "server_ip");
    server_port = json::getInt(root, "server_port");
    client_id = json::getString(root, "client_id");
}

Session SessionBean::toSession() const {
    Session session;
    session.setSession_id(session_id);
    session.setSession_token(session_token);
    return session;
}

}  // namespace zuva
