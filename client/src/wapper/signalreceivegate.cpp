/*
 * Decides for each received room call whether it is posted to its operation, kept or dropped.
 * Offers and state changes take the same mutex, so a replay on opening finishes before a
 * concurrent offer can post something newer. While closed, the gate keeps calls only between
 * roomEntered and the next closing or roomLeft.
 */
#include "wapper/signalreceivegate.h"

#include <QDebug>
#include <QMetaObject>

SignalReceiveGate& SignalReceiveGate::operator=(bool open) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock, so an offer from another thread either finds the gate closed and is part
    // of the replay below, or finds it open and posts after that replay.
    m_open.store(open, std::memory_order_release);
    if (!open) {
        // Closing ends the classroom: what is kept would belong to a class that is over, and
        // nothing is kept again before the next room entry.
        m_inRoom = false;
        m_queue.clear();
        m_snapshots.clear();
        m_snapshotOrder.clear();
        return *this;
    }
    const int snapshots = m_snapshotOrder.size();
    const int calls = int(m_queue.size());
    for (const QString& key : m_snapshotOrder) deliver(m_snapshots.value(key));
    for (const Pending& call : m_queue) deliver(call);
    m_queue.clear();
    m_snapshots.clear();
    m_snapshotOrder.clear();
    if (snapshots || calls)
        qDebug() << "receive gate opened, replaying" << snapshots << "snapshots and" << calls << "calls";
    return *this;
}

void SignalReceiveGate::roomEntered() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inRoom = true;
}

void SignalReceiveGate::roomLeft() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inRoom = false;
    m_queue.clear();
    m_snapshots.clear();
    m_snapshotOrder.clear();
}

void SignalReceiveGate::offerCall(QObject* op, qint64 type, const QVariantMap& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The mutex already orders this read after the write in operator=, so relaxed is enough; the
    // bool conversion takes no lock and needs its acquire load.
    if (m_open.load(std::memory_order_relaxed)) {
        deliver({op, type, data});
        return;
    }
    if (!m_inRoom) {
        qDebug() << "RPC" << type << "dropped: not in a room";
        return;
    }
    // With the default bound of 256, the 257th call pushes out the first and the queue stays at
    // 256.
    if (int(m_queue.size()) >= m_maxQueued) {
        qWarning() << "room operation queue full, dropping the oldest call of type" << m_queue.front().type;
        m_queue.pop_front();
    }
    m_queue.push_back({op, type, data});
}

void SignalReceiveGate::offerSnapshot(QObject* op, const QString& key, qint64 type, const QVariantMap& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open.load(std::memory_order_relaxed)) {
        deliver({op, type, data});
        return;
    }
    if (!m_inRoom) {
        qDebug() << "snapshot" << key << "dropped: not in a room";
        return;
    }
    // A repeated key keeps its first place while its content is replaced: a, b and then a again
    // replays the new a before b.
    if (!m_snapshots.contains(key)) m_snapshotOrder << key;
    m_snapshots.insert(key, {op, type, data});
}

int SignalReceiveGate::queuedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_queue.size());
}

int SignalReceiveGate::snapshotCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_snapshots.size();
}

void SignalReceiveGate::deliver(const Pending& call) {
    if (!call.op) return;
    // Queued, so the slot runs later from the event loop of the operation's thread. A direct call
    // would run it under the gate's lock, and any use of the gate from there would deadlock on the
    // non-recursive mutex.
    const bool queued =
        QMetaObject::invokeMethod(call.op, "processRpcData", Qt::QueuedConnection, Q_ARG(QVariantMap, call.data));
    qDebug() << (queued ? "true" : "false");  // the fixed texts of this line, kept as they are
}
