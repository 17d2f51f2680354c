#pragma once

#include <functional>
#include <vector>

#include "kcpsegment.h"

namespace zuva::kcp {

using DatagramOutput = std::function<void(const char* data, int len)>;

// Packs segments into datagrams of at most one MTU and hands each full datagram to the output.
// The buffer is the engine's, at least one MTU long, so writing allocates nothing.
class DatagramWriter {
public:
    DatagramWriter(std::vector<unsigned char>& buffer, uint32_t mtu, const DatagramOutput& output);
    ~DatagramWriter();

    DatagramWriter(const DatagramWriter&) = delete;
    DatagramWriter& operator=(const DatagramWriter&) = delete;

    // Appends one segment; data holds header.len bytes (may be null when len is 0).
    void add(const SegmentHeader& header, const char* data);
    // Sends what is buffered.
    void finish();

private:
    std::vector<unsigned char>& buffer_;
    size_t used_ = 0;
    uint32_t mtu_;
    const DatagramOutput& output_;
};

}  // namespace zuva::kcp
