/*
 * Converts a segment header between its struct and its 24 wire bytes, moving single bytes by
 * shifts so that neither the host's byte order nor the alignment of the buffer matters. Both
 * directions must keep the same offsets: conv 0, cmd 4, frg 5, wnd 6, ts 8, sn 12, una 16, len 20.
 * Field values pass through unchecked.
 */
#include "kcpsegment.h"

namespace zuva::kcp {

namespace {

unsigned char* put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    return p + 2;
}

unsigned char* put32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
    return p + 4;
}

uint16_t get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get32(const unsigned char* p)
{
    // Each byte is widened before its shift, because 200 << 24 no longer fits a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

void encodeHeader(const SegmentHeader& header, unsigned char* out)
{
    out = put32(out, header.conv);
    *out++ = header.cmd;
    *out++ = header.frg;
    out = put16(out, header.wnd);
    out = put32(out, header.ts);
    out = put32(out, header.sn);
    out = put32(out, header.una);
    put32(out, header.len);
}

SegmentHeader decodeHeader(const unsigned char* in)
{
    SegmentHeader header;
    header.conv = get32(in);
    header.cmd = in[4];
    header.frg = in[5];
    header.wnd = get16(in + 6);
    header.ts = get32(in + 8);
    header.sn = get32(in + 12);
    header.una = get32(in + 16);
    header.len = get32(in + 20);
    return header;
}

} // namespace zuva::kcp
