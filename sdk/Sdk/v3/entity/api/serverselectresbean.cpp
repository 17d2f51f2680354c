/*
 * Parses the server-select reply straight from its text into the client address, the ports and the
 * server list.
 */
#include "Sdk/v3/entity/api/serverselectresbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

ServerSelectResBean::ServerSelectResBean(const std::string& body) {
    Json::Value root;
    if (!json::parseObject(body, root)) return;
    client_ip = json::getString(root, "client_ip");
    http_port = json::getInt(root, "http_port");
    socket_port = json::getInt(root, "socket_port");
    udp_socket_port = json::getInt(root, "udp_socket_port");
    const Json::Value& servers = json::getArray(root, "server");
    // Without a server array the list stays empty, but the address and ports read above are kept.
    if (!servers.isArray()) return;
    server.clear();
    for (const Json::Value& entry : servers) {
        std::string address;
        if (json::scalarText(entry, address)) server.push_back(address);
    }
}

}  // namespace zuva
