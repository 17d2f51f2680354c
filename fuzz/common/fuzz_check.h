#pragma once

// Checks shared by the fuzz targets: a failed check prints what failed and aborts, which
// libFuzzer reports as a finding with the input that caused it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Sdk/signal/packagebean.h"

#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace zvfuzz {

// A frame a transport delivers is whole and within the limits, and the packet reader takes it
// exactly: the writer rebuilds the same bytes from the packet.
inline void checkDeliveredFrame(const char* data, int length) {
    FUZZ_CHECK(length >= zuva::kPackageHeaderSize && length <= zuva::kMaxPackageSize);
    const int32_t bodyLength = zuva::PackageBean::readBodyLength(data);
    FUZZ_CHECK(bodyLength >= 0 && zuva::kPackageHeaderSize + bodyLength == length);
    const zuva::PackageBean packet(data, length);
    FUZZ_CHECK(packet.type == data[0]);
    FUZZ_CHECK(packet.bodyLength == bodyLength);
    FUZZ_CHECK(packet.body == std::string(data + zuva::kPackageHeaderSize, static_cast<size_t>(bodyLength)));
    FUZZ_CHECK(packet.frameBuffer == std::vector<char>(data, data + length));
    const zuva::PackageBean written(packet.type, packet.body);
    FUZZ_CHECK(written.frameBuffer == packet.frameBuffer);
}

}  // namespace zvfuzz
