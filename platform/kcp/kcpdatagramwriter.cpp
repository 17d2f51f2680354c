/*
 * Lays segments end to end in a borrowed buffer and passes it to the output once the next segment
 * would not fit, or on finish or destruction.
 */
#include "kcpdatagramwriter.h"

#include <cstring>

namespace zuva::kcp {

DatagramWriter::DatagramWriter(std::vector<unsigned char>& buffer, uint32_t mtu, const DatagramOutput& output)
    : buffer_(buffer), mtu_(mtu), output_(output) {
    if (buffer_.size() < mtu_) {
        buffer_.resize(mtu_);
    }
}

DatagramWriter::~DatagramWriter() { finish(); }

void DatagramWriter::add(const SegmentHeader& header, const char* data) {
    const size_t segmentSize = kOverhead + header.len;
    // At an MTU of 1400, 58 bare headers fill 1392 bytes and the 59th starts a new datagram.
    if (used_ > 0 && used_ + segmentSize > mtu_) {
        finish();
    }
    if (used_ + segmentSize > buffer_.size()) {
        buffer_.resize(used_ + segmentSize);  // a segment longer than the MTU (set smaller meanwhile)
    }
    encodeHeader(header, buffer_.data() + used_);
    if (header.len > 0) {
        std::memcpy(buffer_.data() + used_ + kOverhead, data, header.len);
    }
    used_ += segmentSize;
}

void DatagramWriter::finish() {
    if (used_ == 0) {
        return;
    }
    if (output_) {
        // The bytes are valid only during this call, since the next segment overwrites them.
        output_(reinterpret_cast<const char*>(buffer_.data()), static_cast<int>(used_));
    }
    used_ = 0;
}

}  // namespace zuva::kcp
