/*
 * Checks how runs of volume levels turn into verdicts, with a table of cases fed level by level
 * into a fresh check. Verdicts of None are dropped, so a case fixes how many others come and in
 * which order, while neighbouring counts such as 51 and 52 or 199 and 200 fix where they fall. A
 * separate test covers the volume raise.
 */
#include "private/zvlocalvolumecheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zuva::ZvLocalVolumeCheck;
using Verdict = ZvLocalVolumeCheck::Verdict;

namespace {

struct Run {
    uint32_t level;
    int times;
    bool muted;
    bool systemMuted;
};

struct Case {
    const char* name;
    std::vector<Run> runs;
    std::vector<Verdict> expected;  // The verdicts other than None, in order.
    uint32_t stuckLevel;
};

// The check is new on each call, so no run carries over from one case to the next. stuckLevel
// holds whatever the check last wrote to it, or the caller's starting value.
std::vector<Verdict> verdictsOf(const std::vector<Run>& runs, uint32_t& stuckLevel) {
    ZvLocalVolumeCheck check;
    std::vector<Verdict> verdicts;
    for (const Run& run : runs) {
        for (int i = 0; i < run.times; ++i) {
            const Verdict verdict = check.level(run.level, run.muted, run.systemMuted, stuckLevel);
            if (verdict != Verdict::None) verdicts.push_back(verdict);
        }
    }
    return verdicts;
}

// The first 9 has nothing before it to equal, so the 52nd is the 51st repeat; 51 more bring the
// second verdict at level 103. In the broken run 81 nines are fed, but the 10 splits them into 30
// and 51, and each part is too short.
TEST(ZvLocalVolumeCheckTest, RunsOfSilenceAndOfEqualLevels) {
    const std::vector<Case> cases = {
        {"51 equal levels", {{9, 51, false, false}}, {}, 0},
        {"the 52nd equal level", {{9, 52, false, false}}, {Verdict::Stuck}, 9},
        {"then every 51st", {{9, 52 + 51, false, false}}, {Verdict::Stuck, Verdict::Stuck}, 9},
        {"another level breaks the run", {{9, 30, false, false}, {10, 1, false, false}, {9, 51, false, false}}, {}, 0},
        {"muted levels are not counted", {{8, 120, true, false}}, {}, 0},
        {"199 silent levels", {{0, 199, false, false}}, {}, 0},
        {"the 200th silent level, once", {{0, 400, false, false}}, {Verdict::Silent}, 0},
        {"a sound starts a new run of silence", {{0, 200, false, false}, {5, 1, false, false}, {0, 200, false, false}},
         {Verdict::Silent, Verdict::Silent}, 0},
        {"silence while muted here", {{0, 300, true, false}}, {}, 0},
        {"silence while the system mutes", {{0, 300, false, true}}, {}, 0},
        {"zero is never a stuck level", {{0, 52, false, false}}, {}, 0},
    };
    for (const Case& c : cases) {
        uint32_t stuckLevel = 0;
        EXPECT_EQ(verdictsOf(c.runs, stuckLevel), c.expected) << c.name;
        EXPECT_EQ(stuckLevel, c.stuckLevel) << c.name;
    }
}

TEST(ZvLocalVolumeCheckTest, TheVolumeIsRaisedOncePerCheck) {
    ZvLocalVolumeCheck check;
    EXPECT_TRUE(check.takeVolumeRaise());
    EXPECT_FALSE(check.takeVolumeRaise());
}

}  // namespace
