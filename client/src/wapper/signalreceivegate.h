#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <deque>
#include <mutex>

class QObject;

// The receive gate of the room operations. Closed, calls that arrive after a successful room entry
// are queued (bounded) and the room's snapshots kept per key; opening hands over the snapshots, then
// the queue, through the operations' queued processRpcData; closing or leaving the room forgets them
// and keeps nothing until the next entry. Delivery happens under the gate's lock,
// so a call arriving on an SDK thread while the GUI thread opens the gate is posted exactly once and
// in arrival order. Assignable and testable as a bool, so callers keep writing `IsReceiveLock = true`.
class SignalReceiveGate {
public:
    // Calls kept while the classroom is not open yet; beyond it the oldest goes.
    static constexpr int kMaxQueuedCalls = 256;

    SignalReceiveGate& operator=(bool open);
    operator bool() const { return m_open.load(std::memory_order_acquire); }

    // The room was entered (calls and snapshots are kept from now on) or left (all is forgotten).
    void roomEntered();
    void roomLeft();

    // A call for `op`; delivered, queued or dropped according to the gate's state.
    void offerCall(QObject* op, qint64 type, const QVariantMap& data);
    // A snapshot under `key`: the latest per key is kept while closed.
    void offerSnapshot(QObject* op, const QString& key, qint64 type, const QVariantMap& data);

    int queuedCount() const;
    int snapshotCount() const;

    // Test-only: a smaller queue bound.
    void setMaxQueuedCallsForTests(int max) { m_maxQueued = max; }

private:
    struct Pending {
        QObject* op;  // operations live for the process
        qint64 type;
        QVariantMap data;
    };
    static void deliver(const Pending& call);

    std::atomic<bool> m_open{false};
    mutable std::mutex m_mutex;
    bool m_inRoom = false;
    int m_maxQueued = kMaxQueuedCalls;
    std::deque<Pending> m_queue;
    QHash<QString, Pending> m_snapshots;
    QStringList m_snapshotOrder;
};
