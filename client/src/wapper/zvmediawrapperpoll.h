#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Checks a condition in steps on the thread's event loop while it holds, at most a given number of
// steps, then reports how many steps it took; nothing waits meanwhile. It belongs to a context
// object: deleting it (or the context) cancels the report.
class BoundedPoll : public QObject {
    Q_OBJECT
public:
    // Checks at once; while the condition holds, again after every interval. `done` gets the number
    // of intervals waited, maxSteps when the condition still held after the last. The poll deletes
    // itself after reporting; a poll that ends at the first check reports before start returns.
    static BoundedPoll* start(QObject* context, int intervalMs, int maxSteps, std::function<bool()> stillWaiting,
                              std::function<void(int)> done);

private:
    BoundedPoll(QObject* context, int intervalMs, int maxSteps, std::function<bool()> stillWaiting,
                std::function<void(int)> done);
    void step();
    void finish();

    QTimer m_timer;
    const int m_maxSteps;
    int m_steps = 0;
    std::function<bool()> m_stillWaiting;
    std::function<void(int)> m_done;
};
