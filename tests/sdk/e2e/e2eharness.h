#pragma once

// Programs in processes of their own for the end-to-end test and the round-trip benchmark: the
// local signalling server and SDK members (the driver program), each read line by line.

#include <signal.h>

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
    // quiet: no log line per request, push and link event on standard error.
    LocalServerProcess(const std::string& program, bool tcpOnly, bool quiet, const std::string& stderrPath) {
        std::vector<std::string> args = {"--host",     "127.0.0.1", "--http-port", "0",
                                         "--tcp-port", "0",         "--udp-port",  "0"};
        if (tcpOnly) args.push_back("--tcp-only");
        if (quiet) args.push_back("--quiet");
        process = std::make_unique<ChildProcess>(program, args, stderrPath);
        const std::string line = process->waitLine("orvane-localserver listening", 10s);
        std::smatch match;
        static const std::regex ports(R"(http_port=(\d+) tcp_port=(\d+) udp_port=(\d+))");
        if (std::regex_search(line, match, ports)) {
            httpPort = std::stoi(match[1]);
            tcpPort = std::stoi(match[2]);
            udpPort = std::stoi(match[3]);
        }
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

    int httpPort = 0;
    int tcpPort = 0;
    int udpPort = 0;

private:
    std::unique_ptr<ChildProcess> process;
};

}  // namespace e2e
