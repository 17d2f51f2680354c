#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace zuva {

// Reply of the server-select request.
// Read leniently: a member missing or of another JSON type keeps its default.
class ServerSelectResBean {
public:
    ServerSelectResBean() = default;
    explicit ServerSelectResBean(const std::string& body);

    std::string client_ip;
    int32_t http_port = 0;
    int32_t socket_port = 0;
    int32_t udp_socket_port = 0;
    // Server addresses in reply order; numbers are taken in their text form, arrays and objects skipped.
    std::list<std::string> server;
};

}  // namespace zuva
