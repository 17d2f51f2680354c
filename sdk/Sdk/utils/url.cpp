/*
 * Builds the service's HTTP and HTTPS addresses from settings kept in one process-wide instance.
 * The settings are read and written under lock_, while ports, the base address and the fallback
 * choice are asked from the installed source on each use. With no source installed, a default
 * ServerState stands in.
 */
#include "Sdk/utils/url.h"

#include <utility>

namespace zuva {

Url* Url::getInstance() {
    static Url instance;
    return &instance;
}

void Url::setServerStateSource(ServerStateSource source) {
    std::lock_guard<std::mutex> guard(lock_);
    source_ = std::move(source);
}

void Url::setCustomServer(const std::string& url) {
    std::lock_guard<std::mutex> guard(lock_);
    customServer_ = url;
}

std::string Url::getCustomServer() const {
    std::lock_guard<std::mutex> guard(lock_);
    return customServer_;
}

void Url::setSelectHost(const std::string& host) {
    std::lock_guard<std::mutex> guard(lock_);
    selectHost_ = host;
}

void Url::setSelectFallbackHost(const std::string& host) {
    std::lock_guard<std::mutex> guard(lock_);
    selectFallbackHost_ = host;
}

Url::ServerState Url::state() const {
    ServerStateSource source;
    {
        std::lock_guard<std::mutex> guard(lock_);
        source = source_;
    }
    // Called outside the lock: the source takes the selection's own locks.
    return source ? source() : ServerState();
}

std::string Url::serverSelect() const {
    // Must come before the guard below: state() takes lock_ itself, and a std::mutex may not be
    // locked twice by one thread.
    const bool fallback = state().useFallbackBase;
    std::lock_guard<std::mutex> guard(lock_);
    // A custom server wins over both hosts and is returned as set, with no scheme or path added.
    if (!customServer_.empty()) return customServer_;
    // The fallback is reached over https too: the reply names the servers the session key goes to.
    return "https://" + (fallback ? selectFallbackHost_ : selectHost_) + kSelectPath;
}

std::string Url::sdkBaseUrl() const {
    const ServerState s = state();
    return "http://" + s.httpIp + ":" + std::to_string(s.httpPort) + "/";
}

std::string Url::roomSubscribe(const std::string& ip, int port) const {
    return "http://" + ip + ":" + std::to_string(port) + kSubscribePath;
}

std::string Url::assistOk(std::string ip) const {
    return "http://" + ip + ":" + std::to_string(state().httpPort) + kAssistOkPath;
}

}  // namespace zuva
