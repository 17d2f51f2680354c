/*
 * Keeps an ordered list of fault rules and picks the one that applies to a call. A caller first
 * asks for a decision, then may pass its rule id to holdWhileActive, which sleeps until that rule
 * is gone. One mutex guards the rules and the shutdown flag, and one condition variable wakes
 * sleepers when rules are cleared or the plan shuts down.
 */
#include "faultplan.h"

#include <algorithm>

namespace orvane {
namespace localserver {

namespace {

// Not symmetric: an "all" target in b covers every a, while an "all" rule in a is matched only by
// an "all" b.
bool sameTarget(const SessionSelector& a, const SessionSelector& b) {
    if (b.all) return true;
    return a.all == b.all && a.sessionId == b.sessionId && a.userId == b.userId;
}

}  // namespace

uint64_t FaultPlan::add(const CallFault& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    Rule rule;
    rule.id = nextId_++;
    rule.fault = fault;
    // A count of zero or less becomes -1, which decideAmong never decrements, so the rule lasts
    // until cleared.
    rule.answersLeft = fault.count > 0 ? fault.count : -1;
    rules_.push_back(rule);
    return rule.id;
}

int FaultPlan::clear(const SessionSelector& target) {
    return clearWhere([&](const CallFault& fault) { return sameTarget(fault.target, target); });
}

// The predicate runs under the mutex and twice for a removed rule, so it must answer consistently
// and must not call back into this plan.
int FaultPlan::clearWhere(const std::function<bool(const CallFault&)>& matches) {
    int removed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto gone = [&](const Rule& rule) { return matches(rule.fault); };
        removed = static_cast<int>(std::count_if(rules_.begin(), rules_.end(), gone));
        rules_.erase(std::remove_if(rules_.begin(), rules_.end(), gone), rules_.end());
    }
    changed_.notify_all();
    return removed;
}

FaultPlan::Decision FaultPlan::decide(const std::string& path, const std::string& sessionId,
                                      const std::string& userId) {
    return decideAmong(false, path, sessionId, userId);
}

FaultPlan::Decision FaultPlan::decideWeb(const std::string& call, const std::string& userId) {
    return decideAmong(true, call, std::string(), userId);
}

FaultPlan::Decision FaultPlan::decideAmong(bool web, const std::string& path, const std::string& sessionId,
                                           const std::string& userId) {
    std::lock_guard<std::mutex> lock(mutex_);
    Decision decision;
    for (Rule& rule : rules_) {
        if (rule.fault.web != web) continue;
        if (rule.answersLeft == 0) continue;  // spent, but still holding what it caught
        if (!rule.fault.path.empty() && rule.fault.path != path) continue;
        if (!rule.fault.target.matches(sessionId, userId)) continue;
        if (rule.answersLeft > 0) --rule.answersLeft;
        decision.faulted = true;
        // Copied, since the rule itself may be erased before this returns.
        decision.fault = rule.fault;
        decision.ruleId = rule.id;
        break;
    }
    // A spent rule that holds nothing goes now; a spent no-reply rule stays until cleared.
    rules_.erase(std::remove_if(rules_.begin(), rules_.end(),
                                [](const Rule& rule) {
                                    // With a count of 1, a no-reply rule drops to 0 on its first
                                    // call; erasing it here would make holdWhileActive find no
                                    // such id and release that call at once.
                                    return rule.answersLeft == 0 && rule.fault.kind != CallFault::Kind::NoReply;
                                }),
                 rules_.end());
    return decision;
}

void FaultPlan::holdWhileActive(uint64_t ruleId, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a rule cleared between the decision and this
    // call is not waited for.
    changed_.wait_for(lock, limit, [&] {
        if (shutdown_) return true;
        return std::none_of(rules_.begin(), rules_.end(), [&](const Rule& rule) { return rule.id == ruleId; });
    });
}

void FaultPlan::pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Clearing rules also wakes this wait, but the condition sends it back to sleep for the
    // remaining time.
    changed_.wait_for(lock, duration, [&] { return shutdown_; });
}

void FaultPlan::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a waiter between its test and its sleep cannot miss the
        // wakeup.
        shutdown_ = true;
    }
    changed_.notify_all();
}

size_t FaultPlan::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rules_.size();
}

}  // namespace localserver
}  // namespace orvane
