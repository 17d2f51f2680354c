// Random bytes as a connection of the recorder's sockets, fed in uneven pieces: every frame handed
// out keeps to the size bound and the bytes of the frames add up to what arrived; every frame is
// also read as a channel packet and as a command, and a packet's payload lies inside its frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "recorderlink/recorderprotocol.h"

#define RECORDER_CHECK(condition)                                                              \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    recorder::FrameReader reader;
    int offset = 0;
    int piece = 1;
    long long taken = 0;
    while (offset < bytes.size()) {
        reader.append(bytes.mid(offset, piece));
        offset += piece;
        piece = piece * 3 % 17 + 1;
        while (const auto frame = reader.next()) {
            RECORDER_CHECK(frame->size() <= recorder::kMaxFrame);
            taken += 4 + frame->size();
            if (const auto packet = recorder::RecorderPacket::decode(*frame)) {
                RECORDER_CHECK(packet->payload.size() <= frame->size() - recorder::RecorderPacket::kHeaderSize);
                recorder::journalLine(*packet);
            }
            const QJsonObject command = recorder::parseObject(*frame);
            recorder::decodedPath(command, "path");
        }
    }
    RECORDER_CHECK(reader.failed() || taken <= bytes.size());
    return 0;
}
