/*
 * Runs posted functions one by one on the object's own thread: post appends under the lock and
 * queues one runPosted, which takes the oldest.
 */
#include "wapper/threadhandover.h"

void ThreadHandOver::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(work));
    }
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void ThreadHandOver::runPosted() {
    std::function<void()> next;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_posted.empty()) return;
        next = std::move(m_posted.front());
        m_posted.pop_front();
    }
    // Called with the lock released, so the function may itself post more work.
    next();
}

std::size_t ThreadHandOver::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted.size();
}
