/*
 * Collects the current step and the overdue tasks under one lock, so the waiting thread can
 * describe a quit that is still going on.
 */
#include "private/quitnotes.h"

namespace zuva {

void QuitNotes::step(std::string now) {
    std::lock_guard<std::mutex> lock(mutex);
    current = std::move(now);
}

void QuitNotes::stillRunning(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(mutex);
    // Appended, so names from several calls add up.
    running.insert(running.end(), names.begin(), names.end());
}

bool QuitNotes::anyStillRunning() const {
    std::lock_guard<std::mutex> lock(mutex);
    return !running.empty();
}

std::string QuitNotes::text(bool stepsEnded) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::string text;
    // With step "the worker 1_2" and a running task "a", text(false) gives ` stopping the worker
    // 1_2; still running: "a";` and text(true) only the second part.
    if (!stepsEnded) text += " stopping " + current + ";";
    if (!running.empty()) {
        text += " still running:";
        for (const std::string& name : running) text += " \"" + name + "\"";
        text += ";";
    }
    return text;
}

}  // namespace zuva
