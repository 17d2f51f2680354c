#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>

// Keeps a message that repeats word for word from flooding the log: its first occurrence is
// written, the repeats are counted, and one line says how many there were once the message has been
// quiet for a while, or every few minutes while it goes on. Thread-safe.
class LogRepeatFilter {
public:
    struct Timings {
        // A message not seen for this long has stopped: its count is written and it is forgotten.
        qint64 quietMs = kQuietMs;
        // While a message goes on repeating, its count is written this often.
        qint64 summaryMs = kSummaryMs;
    };
    static constexpr qint64 kQuietMs = 10000;
    static constexpr qint64 kSummaryMs = 5 * 60 * 1000;
    // Distinct messages remembered at most; past it, those not repeating are forgotten.
    static constexpr int kMaxRemembered = 1024;
    // A message is remembered by this many of its first characters (shown in its count line), its
    // length and a hash of the whole, so long messages cost little memory.
    static constexpr int kRememberedChars = 300;

    LogRepeatFilter();
    explicit LogRepeatFilter(const Timings& timings) : m_timings(timings) {}

    // True when the message `key` (its level, place and text) is to be written now. A repeat that is
    // due for its count sets `summary` to the count line to write instead.
    bool admit(const QString& key, qint64 nowMs, QString* summary);
    // The count lines of repeated messages that have gone quiet by `nowMs`; those are forgotten.
    QStringList takeQuiet(qint64 nowMs);

    static QString countLine(const QString& key, int repeats, qint64 sinceMs, qint64 nowMs);

private:
    struct Entry {
        QString shown;
        qint64 lastSeenMs = 0;
        qint64 countedSinceMs = 0;
        int repeats = 0;
    };

    const Timings m_timings;
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};
