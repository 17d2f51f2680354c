#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zuva {

// What a quit is doing and which tasks it left running past their deadline: written by the thread
// that stops the media parts, read by the one that waits for it at most the quit's limit, which
// names them in the log when the limit passes.
class QuitNotes {
public:
    // The step now under way ("the play worker 1_2").
    void step(std::string now);
    // Tasks still running at their deadline, by name.
    void stillRunning(const std::vector<std::string>& names);
    bool anyStillRunning() const;
    // "stopping <step>; still running: "<name>" ...;" (the step only when the steps have not ended).
    std::string text(bool stepsEnded) const;

private:
    mutable std::mutex mutex;
    std::string current;
    std::vector<std::string> running;
};

}  // namespace zuva
