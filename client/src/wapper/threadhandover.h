#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

// Hands work from the SDKs' threads to the thread this object lives on: each posted function runs
// there, after everything posted before it. The functions travel in a queue of our own under a
// standard mutex, not inside Qt's event: the thread sanitizer cannot see the locks of Qt's event
// queue and would take what a function captured on the library's thread for a race.
class ThreadHandOver : public QObject {
    Q_OBJECT
public:
    explicit ThreadHandOver(QObject* parent = nullptr) : QObject(parent) {}

    void post(std::function<void()> work);
    // Functions posted and not yet run.
    std::size_t pending() const;

private:
    // Runs the oldest posted function; one queued call per post keeps the order of everything
    // else posted to this thread meanwhile.
    Q_INVOKABLE void runPosted();

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
};
