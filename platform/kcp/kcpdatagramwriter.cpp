#include "kcpdatagramwriter.h"

#include <cstring>

namespace zuva::kcp {

DatagramWriter::DatagramWriter(std::vector<unsigned char>& buffer, uint32_t mtu, const DatagramOutput& output)
    : buffer_(buffer), mtu_(mtu), output_(output)
{
    buffer_.clear();
}

DatagramWriter::~DatagramWriter()
{
    finish();
}

void DatagramWriter::add(const SegmentHeader& header, const char* data)
{
    const size_t segmentSize = kOverhead + header.len;
    if (!buffer_.empty() && buffer_.size() + segmentSize > mtu_) {
        finish();
    }
    const size_t at = buffer_.size();
    buffer_.resize(at + segmentSize);
    encodeHeader(header, buffer_.data() + at);
    if (header.len > 0) {
        std::memcpy(buffer_.data() + at + kOverhead, data, header.len);
    }
}

void DatagramWriter::finish()
{
    if (buffer_.empty()) {
        return;
    }
    if (output_) {
        output_(reinterpret_cast<const char*>(buffer_.data()), static_cast<int>(buffer_.size()));
    }
    buffer_.clear();
}

} // namespace zuva::kcp
