/*
 * Converts between a signalling packet and its flat byte frame: one constructor writes header and
 * body, the other checks a received frame and splits it.
 */
#include "Sdk/signal/packagebean.h"

#include <cstring>

#include "Sdk/zuvasdk.h"

namespace zuva {

PackageBean::PackageBean(char type, const std::string& body)
    : frameBuffer(kPackageHeaderSize + body.size(), 0),
      body(body),
      type(type),
      bodyLength(static_cast<int32_t>(body.size())) {
    // The length goes out in the target's own byte order, which is little-endian.
    frameBuffer[0] = type;
    // Copied bytewise because offset 1 is not aligned for an int32_t. Type 0x51 with a 2-byte body
    // gives 51 02 00 00 00 and the body, 7 bytes in all.
    std::memcpy(frameBuffer.data() + 1, &bodyLength, sizeof(bodyLength));
    std::memcpy(frameBuffer.data() + kPackageHeaderSize, body.data(), body.size());
}

PackageBean::PackageBean(const char* bytes, int count) {
    if (bytes == nullptr || count < kPackageHeaderSize) {
        ZV_INFO("PackageBean:frame shorter than its header, count:" + std::to_string(count));
        return;
    }
    // Kept even if a length check below fails, so a filled frameBuffer does not prove a valid
    // packet.
    frameBuffer.assign(bytes, bytes + count);
    const int32_t length = readBodyLength(bytes);
    if (length < 0) {
        return;
    }
    if (length > count - kPackageHeaderSize) {
        ZV_INFO("PackageBean:frame shorter than its announced body, length:" + std::to_string(length) +
                " count:" + std::to_string(count));
        return;
    }
    // Bytes beyond the announced length stay in frameBuffer but do not enter body.
    bodyLength = length;
    body.assign(bytes + kPackageHeaderSize, static_cast<size_t>(length));
    type = bytes[0];
}

int32_t PackageBean::readBodyLength(const char* header) {
    int32_t length = 0;
    std::memcpy(&length, header + 1, sizeof(length));
    return length;
}

}  // namespace zuva
