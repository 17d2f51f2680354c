#pragma once

#include <QCryptographicHash>
#include <QString>

#include "recorderlink/recorderprotocol.h"

// The shared-memory channel's names and sizes as the writer and reader threads use them; the names
// and the segment size are the protocol's, which the recorder program shares.
namespace ZvShareChannel {

// The segment: a 4-byte little-endian length at offset 0, then one packet.
constexpr int kSegmentSize = recorder::kSegmentSize;
constexpr int kLengthSize = 4;
constexpr int kMaxPacketSize = recorder::kMaxPacket;
static_assert(kMaxPacketSize == kSegmentSize - kLengthSize, "an entry is a length and a packet");

// Released by the reader once it has taken an entry (the writer may write); created with 1.
inline QString sourceLockName(const QString& key) { return recorder::freeSemaphoreName(key); }
// Released by the writer once an entry is in place (the reader may read); created with 0.
inline QString destinationLockName(const QString& key) { return recorder::filledSemaphoreName(key); }

// The System V key of a channel object's name: 31 bits of the name's SHA-1. The objects are not
// looked up through ftok() on a key file, as QSystemSemaphore and QSharedMemory do: ftok keeps only
// 16 bits of the file's inode, so another program's semaphore or segment could share the key, and
// its owner removing it would end our channel (or reset its count) at random.
inline int systemKey(const QString& name) {
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
    const auto byte = [&](int i) { return quint32(quint8(digest[i])); };
    const int key = int(((byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3)) & 0x7fffffffu);
    return key == 0 ? 1 : key;  // 0 is IPC_PRIVATE
}

// A stop wakes its thread and waits for it in up to 15 rounds of 100 ms; the thread ends within
// milliseconds of being woken.
constexpr int kStopRounds = 15;
constexpr int kStopRoundMs = 100;
constexpr int kStopJoinMs = kStopRounds * kStopRoundMs;

}  // namespace ZvShareChannel
