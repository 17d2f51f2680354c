#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace zuva {

// Builds every URL of the signalling side from the server selection's current state. Each call
// builds the text afresh; nothing is cached.
class Url {
public:
    // What the builders read from the server selection.
    struct ServerState {
        std::string httpIp;            // selected HTTP server, empty before the first selection
        int httpPort = 0;              // port of the last server-select reply
        bool useFallbackBase = false;  // true: the fallback select address
    };
    using ServerStateSource = std::function<ServerState()>;

    // Deployment defaults of the server-select service and its fallback (both reached over https).
    static constexpr const char* kDefaultSelectHost = "select.orvane.example";
    static constexpr const char* kDefaultSelectFallbackHost = "192.0.2.10";
    static constexpr const char* kSelectPath = "/zuva/signaling/server/select.do";
    static constexpr const char* kSubscribePath = "/session/subscribe.do";
    static constexpr const char* kAssistOkPath = "/assist/ok.do";

    static Url* getInstance();

    // The server selection registers where its state is read; without a source the state is empty.
    void setServerStateSource(ServerStateSource source);

    // A complete server-select URL that replaces the built-in one whole; empty: use the built-in one.
    void setCustomServer(const std::string& url);
    std::string getCustomServer() const;

    // Host (optionally host:port) of the built-in server-select service and of its fallback.
    void setSelectHost(const std::string& host);
    void setSelectFallbackHost(const std::string& host);

    std::string serverSelect() const;
    std::string sdkBaseUrl() const;
    std::string roomSubscribe(const std::string& ip, int port) const;
    std::string assistOk(std::string ip) const;

private:
    Url() = default;
    ServerState state() const;

    mutable std::mutex lock_;
    ServerStateSource source_;
    std::string customServer_;
    std::string selectHost_ = kDefaultSelectHost;
    std::string selectFallbackHost_ = kDefaultSelectFallbackHost;
};

}  // namespace zuva
