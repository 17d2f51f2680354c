#pragma once

#include <functional>

// Waits in steps, processing the thread's events meanwhile, while a condition holds, at most a
// given number of steps.
class BoundedPoll {
public:
    BoundedPoll(int intervalMs, int maxSteps) : m_intervalMs(intervalMs), m_maxSteps(maxSteps) {}
    // The number of waits it took; maxSteps when the condition still held after the last.
    int run(const std::function<bool()>& stillWaiting) const;

private:
    int m_intervalMs;
    int m_maxSteps;
};
