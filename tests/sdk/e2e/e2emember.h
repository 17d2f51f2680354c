#pragma once

// One SDK member of the end-to-end tests: the driver program (ZV_SDK_DRIVER) in a process of its
// own, the requests it was given and its answers.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2eharness.h"

namespace e2e {

// The longest wait for one step; keep-alive loss detection and re-selection at the product's
// timings fit in it.
constexpr auto kStep = 15s;

// The members' signalling periods (ZvSignalSdk::configureTimings): a lost or frozen link is noticed
// within about 2 s (6 to 11 s at the product's), reconnects, retries and the re-publishing follow soon.
constexpr const char* kShortTimings =
    "keepAliveMs=400,keepCheckMs=200,pingCheckDelayMs=1200,pingSilenceMs=1000,keepSilenceMs=1400,"
    "reconnectDelayMs=100,selectRetryMs=100,reloadPauseMs=200,joinRetryMs=200,connectPollMs=200,"
    "publishRetryMs=200,statusRetryMs=200,republishDelayMs=200";

inline std::string tail(const std::string& path, size_t bytes = 6000) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > bytes ? all.substr(all.size() - bytes) : all;
}

// One SDK member: the driver program and the requests it was given.
class Member {
public:
    // timings: as the driver's --timings takes them; empty: the product's.
    Member(const std::string& userId, const std::string& logDir, const std::string& timings = kShortTimings,
           const std::string& program = ZV_SDK_DRIVER)
        : userId(userId), logPath(logDir + "/" + userId + ".log"), driver(program, argsFor(timings), logPath) {}

    void send(const std::string& line) { driver.send(line); }

    // Sends "<verb> <n> <args>" and returns n.
    int request(const std::string& verb, const std::string& args) {
        const int number = ++lastNumber;
        driver.send(verb + " " + std::to_string(number) + " " + args);
        return number;
    }

    // The outcome of request n: "success", "error..." or "" on time-out.
    std::string outcome(int number, Clock::duration timeout = kStep) {
        const std::string line = driver.waitLine("R " + std::to_string(number) + " ", timeout);
        return line.empty() ? "" : line.substr(line.find(' ', 2) + 1);
    }

    std::map<std::string, std::string> query() {
        const size_t before = driver.lines().size();
        driver.send("query");
        const std::string line = driver.waitLine("Q ", 5s, before);
        std::map<std::string, std::string> fields;
        std::istringstream in(line.substr(line.empty() ? 0 : 2));
        std::string field;
        while (in >> field) {
            const size_t eq = field.find('=');
            if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        return fields;
    }

    std::string sessionId() { return query()["session"]; }

    // Waits until the member list holds `sessionId`.
    bool waitSees(const std::string& sessionId, Clock::duration timeout = kStep) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            const std::string users = "," + query()["users"] + ",";
            if (users.find("," + sessionId + ",") != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    const std::string userId;
    const std::string logPath;
    ChildProcess driver;

private:
    static std::vector<std::string> argsFor(const std::string& timings) {
        if (timings.empty()) return {};
        return {"--timings", timings};
    }

    int lastNumber = 0;
};

}  // namespace e2e
