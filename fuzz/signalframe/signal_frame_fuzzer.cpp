// The TCP transport's receive step: a byte stream cut into frames, arriving in reads of 1 to 32
// bytes (each read asks for at most what the current step wants, as the transport's recv() does).
// Input: one byte that seeds the read sizes, then the stream. The frames delivered must be
// exactly those a plain reading of the whole stream gives; a refused header ends the connection,
// and the next bytes start over as on a new connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../common/fuzz_check.h"
#include "Sdk/signal/framecutter.h"
#include "Sdk/signal/packagebean.h"

namespace {

using zuva::kMaxPackageBodySize;
using zuva::kPackageHeaderSize;

// What a connection should deliver: the frames, split where a header is refused.
std::vector<std::string> expectedFrames(const uint8_t* data, size_t size) {
    std::vector<std::string> frames;
    size_t at = 0;
    while (size - at >= static_cast<size_t>(kPackageHeaderSize)) {
        const int32_t length = zuva::PackageBean::readBodyLength(reinterpret_cast<const char*>(data + at));
        if (length < 0 || length > kMaxPackageBodySize) {
            frames.emplace_back("refused");
            at += kPackageHeaderSize;
            continue;
        }
        const size_t whole = kPackageHeaderSize + static_cast<size_t>(length);
        if (size - at < whole) {
            break;  // never completed
        }
        frames.emplace_back(reinterpret_cast<const char*>(data + at), whole);
        at += whole;
    }
    return frames;
}

// Read sizes from 1 to 32 bytes, from a small generator so that one seed byte varies them all.
class ReadSizes {
public:
    explicit ReadSizes(uint8_t seed) : state(seed * 2654435761u + 1) {}
    size_t next() {
        state = state * 1103515245u + 12345u;
        return 1 + ((state >> 16) % 32);
    }

private:
    uint32_t state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    ReadSizes reads(data[0]);
    const uint8_t* stream = data + 1;
    const size_t streamSize = size - 1;

    static zuva::FrameCutter cutter;  // one per transport, reset on every new connection
    cutter.reset();
    std::vector<std::string> delivered;
    const zuva::FrameCutter::Deliver deliver = [&delivered](char* frame, int length) {
        zvfuzz::checkDeliveredFrame(frame, length);
        delivered.emplace_back(frame, static_cast<size_t>(length));
    };

    size_t at = 0;
    while (at < streamSize) {
        const size_t wanted = cutter.wanted();
        FUZZ_CHECK(wanted >= 1 && wanted <= static_cast<size_t>(zuva::kMaxPackageSize));
        size_t count = reads.next();
        count = std::min({count, wanted, streamSize - at});
        std::memcpy(cutter.space(), stream + at, count);
        at += count;
        if (!cutter.received(count, deliver)) {
            const int32_t refused = cutter.announcedLength();
            FUZZ_CHECK(refused < 0 || refused > kMaxPackageBodySize);
            delivered.emplace_back("refused");
            cutter.reset();
        }
    }
    FUZZ_CHECK(delivered == expectedFrames(stream, streamSize));
    return 0;
}
