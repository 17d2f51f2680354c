#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace orvane {
namespace localserver {

// A share of one stream's forwarded copies lost on purpose, to every player of it or to one, from a
// seeded generator: a loss test sees the same pattern on every run with the same seed.
struct LossFault {
    int percent = 0;    // 0..100 of the copies, about (0 removes the rule)
    uint32_t seed = 1;  // each setting restarts the sequence
    int burst = 1;      // copies lost in a row each time a loss starts (1..kMaxLossBurst)
};
constexpr int kMaxLossBurst = 50;

class RelayLoss {
public:
    struct Rule {
        uint32_t ssrc = 0;
        uint64_t player = 0;  // RelayRoutes::keyOf of the player; 0: every player
        LossFault fault;
    };

    void set(uint32_t ssrc, uint64_t player, const LossFault& fault);
    void clear() { rules_.clear(); }
    bool empty() const { return rules_.empty(); }
    // Whether this copy of `ssrc` to `player` is lost; a rule for the player comes before the
    // stream's.
    bool lose(uint32_t ssrc, uint64_t player);
    std::vector<Rule> rules() const;

private:
    struct State {
        LossFault fault;
        std::mt19937 random;
        int burstLeft = 0;
    };
    std::map<std::pair<uint32_t, uint64_t>, State> rules_;
};

}  // namespace localserver
}  // namespace orvane
