#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "docs/docservice.h"
#include "faultplan.h"
#include "httplistener.h"
#include "media/mediaservice.h"
#include "serverlog.h"
#include "signal/httpapi.h"
#include "signal/kcpsignalserver.h"
#include "signal/signalservice.h"
#include "signal/tcpsignalserver.h"
#include "web/webservice.h"

namespace httplib {
class Server;
}

namespace orvane {
namespace localserver {

struct LocalServerOptions {
    std::string host = "127.0.0.1";
    int httpPort = 0;  // 0 picks a free port
    int tcpPort = 0;
    int udpPort = 0;
    bool advertiseUdp = true;              // false: the select reply sends clients to TCP
    std::vector<std::string> selectPaths;  // extra paths answering the server-select request
    bool quiet = false;                    // no log lines
    bool media = false;                    // media relays (and, with them, the media HTTP calls)
    int mediaPort = 0;                     // one port for every relay host; 0 picks a free one
    int mediaHosts = 1;                    // relays on 127.0.0.1 .. 127.0.0.<mediaHosts>
    WebOptions web;                        // the web services run when web.dataDir is set
    KcpSignalServer::Timings udpTimings;   // the UDP signalling's idle limit
    MediaRelay::Timings relayTimings;      // the relays' silence limit
    DocsOptions docs;                      // the document services, with the web services
};

// The whole signalling service on one host: HTTP endpoints, TCP sessions, KCP sessions, one model.
class LocalServer {
public:
    explicit LocalServer(const LocalServerOptions& options);
    ~LocalServer();
    LocalServer(const LocalServerOptions&&) = delete;
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Lets another service of this server register its own HTTP handlers; call before start().
    void addRoutes(std::function<void(httplib::Server&)> install);

    bool start(std::string& error);
    // Releases held calls, stops HTTP, then both transports (every session ends). Idempotent.
    void stop();

    const std::string& host() const { return options_.host; }
    int httpPort() const { return http_.port(); }
    int tcpPort() const { return tcp_.port(); }
    int udpPort() const { return kcp_.port(); }
    // "orvane-localserver listening host=127.0.0.1 http_port=N tcp_port=N udp_port=N", with media on
    // followed by " media_port=N media_hosts=N", with the web services by " upload_port=N".
    std::string listeningLine() const;

    ServerLog& log() { return log_; }
    SignalService& service() { return service_; }
    FaultPlan& faults() { return faults_; }
    KcpSignalServer& kcp() { return kcp_; }
    MediaService& media() { return media_; }
    // The web services, or null when no data folder was given.
    WebService* web() { return web_.get(); }
    // The document services, or null when they are off.
    DocService* docs() { return docs_.get(); }

private:
    LocalServerOptions options_;
    ServerLog log_;
    SignalService service_;
    FaultPlan faults_;
    HttpApi api_;
    TcpSignalServer tcp_;
    KcpSignalServer kcp_;
    MediaService media_;
    std::vector<std::function<void(httplib::Server&)>> extraRoutes_;
    std::unique_ptr<WebService> web_;
    std::unique_ptr<DocService> docs_;
    HttpListener http_;
    bool started_ = false;
};

}  // namespace localserver
}  // namespace orvane
