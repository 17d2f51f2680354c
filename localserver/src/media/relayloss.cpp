/*
 * Decides copy by copy which forwarded packets are lost, from rules keyed by stream and player.
 * set() stores a rule with its own generator, and each lose() call advances that state, so the
 * pattern depends on the order of calls. There is no lock here; callers must serialise access.
 */
#include "relayloss.h"

#include <algorithm>

namespace orvane {
namespace localserver {

void RelayLoss::set(uint32_t ssrc, uint64_t player, const LossFault& fault) {
    const auto key = std::make_pair(ssrc, player);
    if (fault.percent <= 0) {
        rules_.erase(key);
        return;
    }
    State& state = rules_[key];
    state.fault = fault;
    state.fault.percent = std::min(fault.percent, 100);
    state.fault.burst = std::clamp(fault.burst, 1, kMaxLossBurst);
    state.random.seed(fault.seed);
    state.burstLeft = 0;
}

bool RelayLoss::lose(uint32_t ssrc, uint64_t player) {
    auto it = rules_.find(std::make_pair(ssrc, player));
    // Player 0 is the key of the rule for the whole stream, whose generator and burst all players
    // without their own rule share.
    if (it == rules_.end()) it = rules_.find(std::make_pair(ssrc, uint64_t(0)));
    if (it == rules_.end()) return false;
    State& state = it->second;
    if (state.burstLeft > 0) {
        --state.burstLeft;
        return true;
    }
    // A loss starts with 1/burst of the share's chance, so that bursts keep the share about right.
    const uint32_t draw = state.random() % (100u * static_cast<uint32_t>(state.fault.burst));
    // Percent 10 with burst 5 draws 0 to 499 and starts a loss on 0 to 9: 2% of draws, five copies
    // each.
    if (draw >= static_cast<uint32_t>(state.fault.percent)) return false;
    state.burstLeft = state.fault.burst - 1;
    return true;
}

std::vector<RelayLoss::Rule> RelayLoss::rules() const {
    std::vector<Rule> all;
    for (const auto& [key, state] : rules_) all.push_back({key.first, key.second, state.fault});
    return all;
}

}  // namespace localserver
}  // namespace orvane
