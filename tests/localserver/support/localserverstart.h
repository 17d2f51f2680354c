#pragma once

// The one way tests start the local server in their own process, and what they read from it.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer/signalpeer.h"
#include "src/localserver.h"

namespace orvane {
namespace localserver {

// The lines a server logs, kept for a test to look through. It must outlive the server it collects from.
class CollectedLog {
public:
    ServerLog::Sink sink();
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A local server started as `options` say (by default on free ports of 127.0.0.1). With `log` its
// lines go there; without one it is quiet. Null with `error` when it does not start.
std::unique_ptr<LocalServer> startServer(LocalServerOptions options, std::string& error, CollectedLog* log = nullptr);

// The ports a session peer dials to reach the server.
SessionPeer::Ports portsOf(const LocalServer& server);

}  // namespace localserver
}  // namespace orvane
