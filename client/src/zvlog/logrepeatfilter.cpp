/*
 * Counts repeats per message in a hash under one mutex. admit() decides on each message and
 * reports long-running repeats; takeQuiet() has to be called regularly, since only it reports and
 * drops messages that have stopped.
 */
#include "zvlog/logrepeatfilter.h"

LogRepeatFilter::LogRepeatFilter() : LogRepeatFilter(Timings()) {}

namespace {
QString shortKey(const QString& key) {
    if (key.size() <= LogRepeatFilter::kRememberedChars) return key;
    // Long messages sharing their first 300 characters are told apart by length and hash.
    return key.left(LogRepeatFilter::kRememberedChars) + '#' + QString::number(key.size()) + ':' +
           QString::number(qHash(key));
}
}  // namespace

bool LogRepeatFilter::admit(const QString& fullKey, qint64 nowMs, QString* summary) {
    const QString key = shortKey(fullKey);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxRemembered) {
            for (auto old = m_entries.begin(); old != m_entries.end();) {
                // Entries with a pending count stay, so making room loses no repeats.
                old = old->repeats == 0 ? m_entries.erase(old) : std::next(old);
            }
        }
        m_entries.insert(key, Entry{fullKey.left(kRememberedChars), nowMs, nowMs, 0});
        return true;
    }
    Entry& entry = it.value();
    entry.lastSeenMs = nowMs;
    ++entry.repeats;
    // The span starts at the first occurrence or the last count line, not at the latest repeat.
    if (nowMs - entry.countedSinceMs < m_timings.summaryMs) return false;
    if (summary != nullptr) *summary = countLine(entry.shown, entry.repeats, entry.countedSinceMs, nowMs);
    entry.repeats = 0;
    entry.countedSinceMs = nowMs;
    return false;
}

QStringList LogRepeatFilter::takeQuiet(qint64 nowMs) {
    QStringList lines;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (nowMs - it->lastSeenMs < m_timings.quietMs) {
            ++it;
            continue;
        }
        // The span ends at the last repeat, leaving out the quiet wait.
        if (it->repeats > 0) lines << countLine(it->shown, it->repeats, it->countedSinceMs, it->lastSeenMs);
        it = m_entries.erase(it);
    }
    return lines;
}

QString LogRepeatFilter::countLine(const QString& key, int repeats, qint64 sinceMs, qint64 nowMs) {
    // Adding 500 rounds to whole seconds: 1499 ms gives 1, 1500 ms gives 2.
    return QString("repeated %1 more times in %2 s: %3").arg(repeats).arg((nowMs - sinceMs + 500) / 1000).arg(key);
}
