#pragma once

#include <json/json.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "faultplan.h"
#include "serverlog.h"
#include "signalservice.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

// What the server-select reply announces.
struct SelectSettings {
    std::vector<std::string> servers;  // addresses; empty: the server's own host
    bool noServers = false;            // true answers an empty "server" list (no usable server)
    bool advertiseUdp = true;          // false answers "udp_socket_port" 0, so clients use TCP
    int errorcode = 0;                 // non-zero answers only {"errorcode": n}
};

// Every HTTP endpoint: server select, probe, subscribe, the room calls and the admin calls.
class HttpApi {
public:
    static constexpr const char* kDefaultSelectPath = "/zuva/signaling/server/select.do";
    // The select address the client is configured with.
    static constexpr const char* kClientSelectPath = "/server/select.do";
    static constexpr const char* kProbePath = "/assist/ok.do";
    static constexpr const char* kSubscribePath = "/session/subscribe.do";
    static constexpr const char* kAdminFaultPath = "/admin/fault";
    static constexpr const char* kAdminSessionsPath = "/admin/sessions";
    static constexpr const char* kAdminSelectPath = "/admin/select";

    HttpApi(SignalService& service, FaultPlan& faults, ServerLog& log);

    void setHost(const std::string& host);
    void setPorts(int httpPort, int tcpPort, int udpPort);
    void setSelect(const SelectSettings& settings);
    // Extra paths that answer the server-select request (a client's custom select URL).
    void addSelectPath(const std::string& path);
    // Registers every handler; call once before the server listens.
    void install(httplib::Server& server);

private:
    void handleSelect(const httplib::Request& request, httplib::Response& response);
    void handleProbe(const httplib::Request& request, httplib::Response& response);
    void handleSubscribe(const httplib::Request& request, httplib::Response& response);
    void handleRoomCall(const std::string& path, const httplib::Request& request, httplib::Response& response);
    void handleAdminFault(const httplib::Request& request, httplib::Response& response);
    void handleAdminSessions(const httplib::Request& request, httplib::Response& response);
    void handleAdminSelect(const httplib::Request& request, httplib::Response& response);
    // The shape of every call a session makes over HTTP: a JSON object body, the caller's identity
    // for the fault rules, then the call itself; a "late" rule lets the call take effect and holds
    // only its answer.
    void handleSessionCall(const std::string& path, const httplib::Request& request, httplib::Response& response,
                           const std::function<SessionIdentity(const Json::Value&)>& identify,
                           const std::function<Json::Value(const Json::Value&)>& call);

    // Applies a call fault for this request. True when the request has been answered (or held
    // and released) and the handler must stop.
    bool applyCallFault(const std::string& path, const SessionIdentity& identity, httplib::Response& response);
    // applyCallFault() for the calls made before there is a session (select, probe).
    bool applySessionlessFault(const httplib::Request& request, httplib::Response& response);
    // Reads the body as a JSON object; otherwise refuses the request (logging the body, made safe,
    // when `logBody`).
    bool readObject(const httplib::Request& request, httplib::Response& response, const std::string& who, bool logBody,
                    Json::Value& body);
    // Answers 400 with a bad-request error carrying `message` and logs `outcome`.
    void refuse(const httplib::Request& request, httplib::Response& response, const std::string& who,
                const std::string& message, const std::string& outcome);
    void reply(httplib::Response& response, const Json::Value& body, int status = 200);
    void logRequest(const httplib::Request& request, const std::string& who, const std::string& outcome);

    SignalService& service_;
    FaultPlan& faults_;
    ServerLog& log_;
    mutable std::mutex mutex_;
    std::string host_ = "127.0.0.1";
    int httpPort_ = 0;
    int tcpPort_ = 0;
    int udpPort_ = 0;
    SelectSettings select_;
    std::vector<std::string> selectPaths_;
};

}  // namespace localserver
}  // namespace orvane
