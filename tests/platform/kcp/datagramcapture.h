#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ikcp.h"

namespace kcptest {

using Bytes = std::vector<unsigned char>;

// Collects what an engine outputs.
struct DatagramCapture {
    std::vector<Bytes> datagrams;

    static int output(const char* buf, int len, ikcpcb*, void* user) {
        auto* capture = static_cast<DatagramCapture*>(user);
        capture->datagrams.emplace_back(buf, buf + len);
        return 0;
    }

    std::vector<Bytes> take() {
        std::vector<Bytes> taken;
        taken.swap(datagrams);
        return taken;
    }
};

// A control block writing into capture, with the SDK's settings.
inline ikcpcb* createCapturing(uint32_t conv, DatagramCapture& capture) {
    ikcpcb* kcp = ikcp_create(conv, &capture);
    ikcp_setoutput(kcp, &DatagramCapture::output);
    ikcp_nodelay(kcp, 1, 10, 2, 1);
    ikcp_wndsize(kcp, 1000, 1000);
    ikcp_setmtu(kcp, 1200);
    kcp->stream = 0;
    ikcp_update(kcp, 0);  // starts the clock: flushing does nothing before it
    return kcp;
}

inline void flushAt(ikcpcb* kcp, uint32_t now) {
    kcp->current = now;
    ikcp_flush(kcp);
}

// Feeds a datagram from a buffer of exactly its size, so any read past its end shows under ASan.
inline int feed(ikcpcb* kcp, const Bytes& datagram, uint32_t now) {
    kcp->current = now;
    std::vector<char> exact(datagram.begin(), datagram.end());
    return ikcp_input(kcp, exact.data(), static_cast<long>(exact.size()));
}

// 0 when every byte was queued, else what ikcp_send returned.
inline int sendText(ikcpcb* kcp, const std::string& text) {
    const int queued = ikcp_send(kcp, text.data(), static_cast<int>(text.size()));
    return queued == static_cast<int>(text.size()) ? 0 : queued;
}

inline std::string receiveText(ikcpcb* kcp) {
    const int size = ikcp_peeksize(kcp);
    if (size < 0) {
        return "<none>";
    }
    std::string text(static_cast<size_t>(size), '\0');
    if (ikcp_recv(kcp, text.data(), size) != size) {
        return "<failed>";
    }
    return text;
}

struct SegmentFields {
    uint32_t conv;
    uint8_t cmd;
    uint8_t frg;
    uint16_t wnd;
    uint32_t ts;
    uint32_t sn;
    uint32_t una;
    uint32_t len;
};

// Builds a segment byte by byte, independently of the engine's own encoder.
inline Bytes segmentBytes(const SegmentFields& f, const std::string& data = std::string()) {
    Bytes out;
    auto put = [&out](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    };
    put(f.conv, 4);
    put(f.cmd, 1);
    put(f.frg, 1);
    put(f.wnd, 2);
    put(f.ts, 4);
    put(f.sn, 4);
    put(f.una, 4);
    put(f.len, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace kcptest
