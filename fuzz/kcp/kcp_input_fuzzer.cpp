// Drives one engine with fuzzed datagrams interleaved with sends, clock steps, flushes and
// receives. The first byte picks the mode; then records of [op][u16 value][payload for op 0].
#include "ikcp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kConv = 0x0A0B0C0D;
constexpr uint32_t kHeader = 24;

// Every datagram the engine writes must be a clean run of whole segments of its conversation.
int checkOutput(const char* buf, int len, ikcpcb* kcp, void*)
{
    const auto* p = reinterpret_cast<const unsigned char*>(buf);
    size_t offset = 0;
    const size_t size = static_cast<size_t>(len);
    if (len <= 0) {
        std::abort();
    }
    while (offset < size) {
        if (size - offset < kHeader) {
            std::abort();
        }
        uint32_t conv = 0;
        uint32_t segmentLen = 0;
        std::memcpy(&conv, p + offset, 4);
        std::memcpy(&segmentLen, p + offset + 20, 4);
        const unsigned char cmd = p[offset + 4];
        if (conv != kcp->conv || cmd < 81 || cmd > 84 || segmentLen > size - offset - kHeader) {
            std::abort();
        }
        offset += kHeader + segmentLen;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    ikcpcb* kcp = ikcp_create(kConv, nullptr);
    ikcp_setoutput(kcp, &checkOutput);
    const uint8_t mode = data[0];
    kcp->stream = mode & 1;
    ikcp_nodelay(kcp, (mode >> 1) & 1 ? 0 : 1, 10, 2, (mode >> 2) & 1 ? 0 : 1);
    ikcp_wndsize(kcp, 1000, (mode >> 3) & 1 ? 128 : 1000);
    ikcp_setmtu(kcp, 1200);

    uint32_t now = 1000;
    std::vector<char> scratch;
    size_t at = 1;
    while (size - at >= 3) {
        const uint8_t op = data[at];
        const uint16_t value = static_cast<uint16_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        switch (op & 7) {
        case 0: { // one datagram, copied into a buffer of its exact size
            const size_t len = value < size - at ? value : size - at;
            std::vector<char> datagram(data + at, data + at + len);
            ikcp_input(kcp, datagram.data(), static_cast<long>(datagram.size()));
            at += len;
            break;
        }
        case 1:
            now += value;
            kcp->current = now;
            ikcp_flush(kcp);
            break;
        case 2:
            scratch.assign(value, static_cast<char>(op));
            ikcp_send(kcp, scratch.data(), static_cast<int>(scratch.size()));
            break;
        case 3:
            for (int n = ikcp_peeksize(kcp); n >= 0; n = ikcp_peeksize(kcp)) {
                scratch.resize(static_cast<size_t>(n));
                if (ikcp_recv(kcp, scratch.data(), n) != n) {
                    std::abort();
                }
            }
            break;
        case 4:
            now += value;
            ikcp_update(kcp, now);
            break;
        case 5:
            ikcp_check(kcp, now + value);
            break;
        case 6: // a buffer that may be too small must leave the message in place
            scratch.resize(value);
            ikcp_recv(kcp, scratch.data(), static_cast<int>(scratch.size()));
            break;
        default:
            if (ikcp_waitsnd(kcp) < 0) {
                std::abort();
            }
            break;
        }
    }
    ikcp_release(kcp);
    return 0;
}
