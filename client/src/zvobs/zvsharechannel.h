#pragma once

#include <QString>

#include "zvobs/recorderprotocol.h"

// The names and sizes the client's writer and the recorder's reader of the shared-memory audio
// channel agree on (defined once, with the rest of the recorder protocol). Both sides name the
// segment and the semaphores through Qt's QSharedMemory and QSystemSemaphore, which derive the
// system objects from these texts.
namespace ZvShareChannel {

// The segment: a 4-byte little-endian length at offset 0, then one packet.
constexpr int kSegmentSize = recorder::kSegmentSize;
constexpr int kLengthSize = recorder::kSegmentSize - recorder::kMaxPacket;
constexpr int kMaxPacketSize = recorder::kMaxPacket;

// Released by the reader once it has taken an entry (the writer may write); created with 1.
inline QString sourceLockName(const QString& key) { return recorder::freeSemaphoreName(key); }
// Released by the writer once an entry is in place (the reader may read); created with 0.
inline QString destinationLockName(const QString& key) { return recorder::filledSemaphoreName(key); }

// A stop wakes its thread and waits for it in up to 15 rounds of 100 ms; the thread ends within
// milliseconds of being woken.
constexpr int kStopRounds = 15;
constexpr int kStopRoundMs = 100;
constexpr int kStopJoinMs = kStopRounds * kStopRoundMs;

}  // namespace ZvShareChannel
