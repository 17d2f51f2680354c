#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "signal/sessionlink.h"

namespace orvane {
namespace localserver {

// What a test asked the server to do to the HTTP calls of some sessions: answer them with a given
// errorcode, or not at all.
struct CallFault {
    enum class Kind { ErrorCode, NoReply };
    Kind kind = Kind::ErrorCode;
    SessionSelector target;
    std::string path;     // one call path ("room/user/add.do"); empty: every call
    int errorcode = 0;
    Json::Value errordata;  // copied into the reply as "errordata" when not null
    int count = 0;        // calls to answer this way; 0: until cleared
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
    // The first rule matching this call, if any; consumes one of its counted answers.
    Decision decide(const std::string& path, const std::string& sessionId, const std::string& userId);
    // Blocks while the rule exists, at most `limit`, and returns at once after shutdown().
    void holdWhileActive(uint64_t ruleId, std::chrono::milliseconds limit);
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
    std::vector<Rule> rules_;
    uint64_t nextId_ = 1;
    bool shutdown_ = false;
};

}  // namespace localserver
}  // namespace orvane
