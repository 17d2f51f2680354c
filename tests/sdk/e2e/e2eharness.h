#pragma once

// Programs in processes of their own for the end-to-end test and the round-trip benchmark: the
// local signalling server and SDK members (the driver program), each read line by line.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// By its path: the benchmarks that share this harness have no test support folder to search.
#include "../support/childprocess.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using zvtest::ChildProcess;

// orvane-localserver on free ports of 127.0.0.1.
class LocalServerProcess {
public:
    // quiet: no log line per request, push and link event on standard error. mediaHosts: media
    // relays on that many loopback hosts at a free port (0: no media services).
    LocalServerProcess(const std::string& program, bool tcpOnly, bool quiet, const std::string& stderrPath,
                       int mediaHosts = 0) {
        std::vector<std::string> args = {"--host",     "127.0.0.1", "--http-port", "0",
                                         "--tcp-port", "0",         "--udp-port",  "0"};
        if (tcpOnly) args.push_back("--tcp-only");
        if (quiet) args.push_back("--quiet");
        if (mediaHosts > 0) {
            // Port 0 would leave media off: a port the system just handed out and took back.
            for (const std::string& arg : {std::string("--media-port"), std::to_string(freeUdpPort()),
                                           std::string("--media-hosts"), std::to_string(mediaHosts)}) {
                args.push_back(arg);
            }
        }
        process = std::make_unique<ChildProcess>(program, args, stderrPath);
        const std::string line = process->waitLine("orvane-localserver listening", 10s);
        std::smatch match;
        static const std::regex ports(R"(http_port=(\d+) tcp_port=(\d+) udp_port=(\d+))");
        if (std::regex_search(line, match, ports)) {
            httpPort = std::stoi(match[1]);
            tcpPort = std::stoi(match[2]);
            udpPort = std::stoi(match[3]);
        }
        static const std::regex media(R"(media_port=(\d+))");
        if (std::regex_search(line, match, media)) mediaPort = std::stoi(match[1]);
    }
    ~LocalServerProcess() { stop(); }

    // Ends the server as SIGTERM does; its exit status (0 after a clean stop).
    int stop() {
        process->signal(SIGTERM);
        process->waitExit(5s);
        return process->exitStatus();
    }

    bool listening() const { return httpPort > 0; }
    pid_t processId() const { return process->processId(); }
    std::string selectUrl() const {
        return "http://127.0.0.1:" + std::to_string(httpPort) + "/zuva/signaling/server/select.do";
    }

    // A UDP port free on 127.0.0.1 a moment ago.
    static int freeUdpPort() {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        if (fd >= 0) close(fd);
        return port;
    }

    int httpPort = 0;
    int tcpPort = 0;
    int udpPort = 0;
    int mediaPort = 0;

private:
    std::unique_ptr<ChildProcess> process;
};

}  // namespace e2e
