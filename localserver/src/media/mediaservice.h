#pragma once

#include <memory>
#include <string>
#include <vector>

#include "faultplan.h"
#include "mediahttpapi.h"
#include "mediarelay.h"
#include "serverlist.h"
#include "serverlog.h"

namespace orvane {
namespace localserver {

// The media side of the local server: one relay per loopback host (127.0.0.1 .. 127.0.0.N), all
// on one port, so that distinct addresses act as distinct media servers; the media-server list
// that names them and the recording switch, both over the server's HTTP.
class MediaService {
public:
    static constexpr int kMaxHosts = 16;

    MediaService(ServerLog& log, FaultPlan& faults, const MediaRelay::Timings& relayTimings);
    ~MediaService();
    MediaService(const MediaService&) = delete;
    MediaService& operator=(const MediaService&) = delete;

    // Starts `hosts` relays on `port` (0: a port free on every host). All or none start.
    bool start(int port, int hosts, std::string& error);
    void stop();
    // Registers the HTTP calls; call before the server listens.
    void install(httplib::Server& server) { api_.install(server); }

    int port() const { return port_; }
    const std::vector<std::unique_ptr<MediaRelay>>& relays() const { return relays_; }
    // The relay on `host`, or null.
    MediaRelay* relay(const std::string& host) const;
    ServerList& serverList() { return list_; }

    // "127.0.0.<index + 1>".
    static std::string hostAddress(int index);

private:
    bool startOn(int port, int hosts, std::string& error);

    ServerLog& log_;
    const MediaRelay::Timings relayTimings_;
    std::vector<std::unique_ptr<MediaRelay>> relays_;
    int port_ = 0;
    ServerList list_;
    MediaHttpApi api_;
};

}  // namespace localserver
}  // namespace orvane
