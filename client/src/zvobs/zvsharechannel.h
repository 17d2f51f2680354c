#pragma once

#include <QString>

// The names and sizes the client's writer and the recorder's reader of the shared-memory audio
// channel agree on. Both sides name the segment and the semaphores through Qt's QSharedMemory and
// QSystemSemaphore, which derive the system objects from these texts.
namespace ZvShareChannel {

// The segment: a 4-byte little-endian length at offset 0, then one packet.
constexpr int kSegmentSize = 102400;
constexpr int kLengthSize = 4;
constexpr int kMaxPacketSize = kSegmentSize - kLengthSize;

// Released by the reader once it has taken an entry (the writer may write); created with 1.
inline QString sourceLockName(const QString& key) { return QStringLiteral("zvlockSrc") + key; }
// Released by the writer once an entry is in place (the reader may read); created with 0.
inline QString destinationLockName(const QString& key) { return QStringLiteral("zvlockDst") + key; }

// A stop wakes its thread and waits for it in up to 15 rounds of 100 ms; the thread ends within
// milliseconds of being woken.
constexpr int kStopRounds = 15;
constexpr int kStopRoundMs = 100;
constexpr int kStopJoinMs = kStopRounds * kStopRoundMs;

}  // namespace ZvShareChannel
