/*
 * Builds the server's parts from one set of options and brings them up and down together. start()
 * opens the optional web and document services, then the TCP, KCP and media transports, and HTTP
 * last, since the routes it installs are told the ports the transports have bound. stop() frees
 * held calls first and then closes HTTP before the transports. started_ ties the two together.
 */
#include "localserver.h"

#include <httplib.h>

namespace orvane {
namespace localserver {

namespace {

// Held no-reply calls occupy a worker each, so the pool is generous.
constexpr size_t kHttpWorkers = 64;
// The client's own frame limit bounds a request body too.
constexpr size_t kMaxRequestBodyBytes = 100000;

}  // namespace

// Members are built in the order the class declares them, not the order of this list, so log_,
// service_ and faults_ must stay declared above the parts that receive them.
LocalServer::LocalServer(const LocalServerOptions& options)
    : options_(options),
      service_(log_),
      api_(service_, faults_, log_),
      tcp_(service_, log_),
      kcp_(service_, log_, options.udpTimings),
      media_(log_, faults_, options.relayTimings) {
    log_.setQuiet(options.quiet);
}

LocalServer::~LocalServer() { stop(); }

// Only stored here; start() runs these after the built-in routes are installed.
void LocalServer::addRoutes(std::function<void(httplib::Server&)> install) {
    extraRoutes_.push_back(std::move(install));
}

bool LocalServer::start(std::string& error) {
    if (started_) return true;
    if (!options_.web.dataDir.empty()) {
        web_.reset(new WebService(options_.web, faults_, log_));
        if (!web_->open(options_.host, error)) {
            web_.reset();
            return false;
        }
        // The document services work on the web services' folder, database and journal, so without
        // a data folder they are not created even when enabled.
        if (options_.docs.enabled) {
            docs_.reset(new DocService(options_.docs, web_->dataFolder(), web_->database(), web_->uploads(),
                                       web_->faults(), web_->journal(), log_));
            if (!docs_->start(error)) {
                docs_.reset();
                web_.reset();
                return false;
            }
        }
    }
    if (!tcp_.start(options_.host, options_.tcpPort, error)) return false;
    if (!kcp_.start(options_.host, options_.udpPort, error)) {
        tcp_.stop();
        return false;
    }
    if (options_.media && !media_.start(options_.mediaPort, options_.mediaHosts, error)) {
        kcp_.stop();
        tcp_.stop();
        return false;
    }

    HttpListener::Settings settings;
    settings.workers = kHttpWorkers;
    settings.maxBodyBytes = kMaxRequestBodyBytes;
    // The callback reads http_.port(), so the listener must know its port before calling it; with
    // httpPort 0 that is only after binding.
    const bool listening = http_.start(
        options_.host, options_.httpPort, settings,
        [this](httplib::Server& server) {
            service_.setServerAddress(options_.host, tcp_.port(), kcp_.port());
            SelectSettings select;
            select.advertiseUdp = options_.advertiseUdp;
            api_.setSelect(select);
            api_.setHost(options_.host);
            api_.setPorts(http_.port(), tcp_.port(), kcp_.port());
            for (const std::string& path : options_.selectPaths) api_.addSelectPath(path);
            api_.install(server);
            if (options_.media) media_.install(server);
            if (web_) web_->install(server);
            if (docs_) docs_->install(server, http_, options_.host, http_.port(), kMaxRequestBodyBytes);
            for (const auto& install : extraRoutes_) install(server);
        },
        error);
    // The web listeners need the HTTP port, so they start only once HTTP listens.
    if (!listening || (web_ && !web_->startListeners(http_.port(), error))) {
        http_.stop();
        media_.stop();
        kcp_.stop();
        tcp_.stop();
        docs_.reset();
        web_.reset();
        return false;
    }
    started_ = true;
    log_.line(listeningLine());
    return true;
}

void LocalServer::stop() {
    if (!started_) return;
    started_ = false;
    // A held call occupies an HTTP worker and stopping HTTP joins the workers, so held calls are
    // released first.
    faults_.shutdown();
    http_.stop();
    if (docs_) docs_->stop();
    if (web_) web_->stop();
    tcp_.stop();
    kcp_.stop();
    media_.stop();
    log_.line("stopped");
}

// Ports come from the running parts, so an option of 0 shows the port picked.
std::string LocalServer::listeningLine() const {
    return "orvane-localserver listening host=" + options_.host + " http_port=" + std::to_string(http_.port()) +
           " tcp_port=" + std::to_string(tcp_.port()) + " udp_port=" + std::to_string(kcp_.port()) +
           (options_.media ? " media_port=" + std::to_string(media_.port()) +
                                 " media_hosts=" + std::to_string(media_.relays().size())
                           : std::string()) +
           (web_ ? " upload_port=" + std::to_string(web_->uploadPort()) : std::string());
}

}  // namespace localserver
}  // namespace orvane
