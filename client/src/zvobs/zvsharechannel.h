#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QString>

#include "zvobs/recorderprotocol.h"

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

// The segment's system name: the one QSharedMemory derives from the key (its letters and SHA-1 in
// the temporary folder). Set as the native key, so Qt takes no lock of its own around attaching,
// creating and detaching: that lock is one more system semaphore, and one that a killed process
// left behind (or another name's that hashes to the same system key) would block either side for
// good. The hand-shake gives the segment to one side at a time anyway.
inline QString segmentNativeKey(const QString& key) {
    QString name = QStringLiteral("qipc_sharedmemory_");
    for (QChar c : key) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            name += c;
    }
    name += QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir::tempPath() + QLatin1Char('/') + name;
}

// A stop wakes its thread and waits for it in up to 15 rounds of 100 ms; the thread ends within
// milliseconds of being woken.
constexpr int kStopRounds = 15;
constexpr int kStopRoundMs = 100;
constexpr int kStopJoinMs = kStopRounds * kStopRoundMs;

}  // namespace ZvShareChannel
