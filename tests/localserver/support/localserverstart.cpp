/*
 * Starts a LocalServer inside the test process, gathers its log lines under a mutex and copies out
 * the host and ports it serves on.
 */
#include "localserverstart.h"

namespace orvane {
namespace localserver {

ServerLog::Sink CollectedLog::sink() {
    // The sink keeps a bare pointer to this log, hence the rule that the log outlives the server.
    return [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    };
}

std::vector<std::string> CollectedLog::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool CollectedLog::contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

std::unique_ptr<LocalServer> startServer(LocalServerOptions options, std::string& error, CollectedLog* log) {
    options.quiet = log == nullptr;
    auto server = std::make_unique<LocalServer>(options);
    // The sink is set before start, so lines logged while starting, or failing to, are collected
    // too.
    if (log) server->log().setSink(log->sink());
    if (!server->start(error)) return nullptr;
    return server;
}

SessionPeer::Ports portsOf(const LocalServer& server) {
    SessionPeer::Ports ports;
    ports.host = server.host();
    ports.http = server.httpPort();
    ports.tcp = server.tcpPort();
    ports.udp = server.udpPort();
    return ports;
}

}  // namespace localserver
}  // namespace orvane
