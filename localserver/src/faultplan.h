#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "signal/sessionlink.h"

namespace orvane {
namespace localserver {

// What a test asked the server to do to the HTTP calls of some sessions: answer them with a given
// errorcode, or not at all. The web services add their own kinds: close the connection before any
// answer, answer late, answer with a body that is not JSON, or answer a given envelope.
struct CallFault {
    enum class Kind { ErrorCode, NoReply, Refuse, Delay, NotJson, Envelope };
    Kind kind = Kind::ErrorCode;
    SessionSelector target;
    std::string path;  // one call path ("room/user/add.do"); empty: every call
    int errorcode = 0;
    Json::Value errordata;  // copied into the reply as "errordata" when not null
    int count = 0;          // calls to answer this way; 0: until cleared
    int delayMs = 0;        // Delay: how long before the normal answer
    int httpStatus = 200;   // NotJson and Envelope: the HTTP status of the answer
    Json::Value envelope;   // Envelope: the members written over the failure envelope
    bool web = false;       // a rule for the web services' calls (paths like "client/order_list")
};

// The call faults in force. Thread-safe; held calls wait here until their rule is cleared.
class FaultPlan {
public:
    struct Decision {
        bool faulted = false;
        CallFault fault;
        uint64_t ruleId = 0;
    };

    uint64_t add(const CallFault& fault);
    // Removes every rule whose target equals `target` (all of them for an "all" target) and
    // releases the calls they hold. Returns the number of rules removed.
    int clear(const SessionSelector& target);
    // Removes every rule for which `matches` holds and releases the calls they hold.
    int clearWhere(const std::function<bool(const CallFault&)>& matches);
    // The first rule matching this call, if any; consumes one of its counted answers.
    Decision decide(const std::string& path, const std::string& sessionId, const std::string& userId);
    // The same for a call of the web services: only web rules count, and a rule without path
    // catches every web call.
    Decision decideWeb(const std::string& call, const std::string& userId);
    // Blocks while the rule exists, at most `limit`, and returns at once after shutdown().
    void holdWhileActive(uint64_t ruleId, std::chrono::milliseconds limit);
    // Waits `duration`, returning early after shutdown().
    void pause(std::chrono::milliseconds duration);
    void shutdown();
    size_t size() const;

private:
    struct Rule {
        uint64_t id = 0;
        CallFault fault;
        int answersLeft = 0;  // -1: unlimited
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Decision decideAmong(bool web, const std::string& path, const std::string& sessionId, const std::string& userId);

    std::vector<Rule> rules_;
    uint64_t nextId_ = 1;
    bool shutdown_ = false;
};

}  // namespace localserver
}  // namespace orvane
