/*
 * Checks both directions of PackageBean: the constructor taking a type and a body builds a frame,
 * and the one taking bytes and a size parses it back. A frame is one type byte, a four-byte
 * little-endian body length and the body. Input the reader cannot accept leaves type 0 and an
 * empty body, so the tests recognise a refusal by the type.
 */
#include "Sdk/signal/packagebean.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace zuva;

namespace {

// Takes ints so that codes above 0x7F, such as 0xFD, can be written plainly; as char values in
// braces they would be a narrowing error where char is signed.
std::vector<char> bytes(std::initializer_list<int> values) {
    std::vector<char> out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Builds the header alone, so that a test can announce a length that no body backs up.
std::vector<char> header(char type, int32_t length) {
    std::vector<char> out(kPackageHeaderSize);
    out[0] = type;
    std::memcpy(out.data() + 1, &length, sizeof(length));
    return out;
}

}  // namespace

TEST(PackageBean, DefaultPacketIsEmpty) {
    PackageBean bean;
    EXPECT_TRUE(bean.frameBuffer.empty());
    EXPECT_TRUE(bean.body.empty());
    EXPECT_EQ(bean.type, 0);
    EXPECT_EQ(bean.bodyLength, 0);
}

TEST(PackageBean, WriterWithEmptyBodyGivesTheFiveHeaderBytes) {
    PackageBean bean('S', "");
    EXPECT_EQ(bean.frameBuffer, bytes({0x53, 0, 0, 0, 0}));
    EXPECT_EQ(bean.bodyLength, 0);
    EXPECT_EQ(bean.type, C2S_BROADCAST_RPC);
}

TEST(PackageBean, WriterPutsTheLengthLittleEndianBeforeTheBody) {
    const std::string body(300, 'x');
    PackageBean bean(C2S_UNICAST_PKG, body);
    ASSERT_EQ(bean.frameBuffer.size(), 305u);
    // 300 is 0x012C, so the low byte 2C comes first, then 01.
    EXPECT_EQ(std::vector<char>(bean.frameBuffer.begin(), bean.frameBuffer.begin() + 5),
              bytes({0x56, 0x2C, 0x01, 0x00, 0x00}));
    EXPECT_EQ(std::string(bean.frameBuffer.begin() + 5, bean.frameBuffer.end()), body);
    EXPECT_EQ(bean.bodyLength, 300);
    EXPECT_EQ(bean.body, body);
}

TEST(PackageBean, WriterAndReaderRoundTripJson) {
    // In a raw string the escape stays six ASCII characters, so the body is 20 bytes long and must
    // come back with the escape untouched.
    const std::string body = R"({"a":1,"b":"\u00e9"})";
    PackageBean written(S2C_CHAT, body);
    PackageBean read(written.frameBuffer.data(), static_cast<int>(written.frameBuffer.size()));
    EXPECT_EQ(read.type, S2C_CHAT);
    EXPECT_EQ(read.bodyLength, static_cast<int32_t>(body.size()));
    EXPECT_EQ(read.body, body);
    EXPECT_EQ(read.frameBuffer, written.frameBuffer);
}

TEST(PackageBean, ReaderTakesAHeaderOnlyPong) {
    const auto frame = bytes({0xFD, 0, 0, 0, 0});
    PackageBean bean(frame.data(), static_cast<int>(frame.size()));
    EXPECT_EQ(bean.type, S2C_PONG);
    // Where char is signed, 0xFD is held as -3, so the code is compared as unsigned.
    EXPECT_EQ(static_cast<unsigned char>(bean.type), 0xFDu);
    EXPECT_EQ(bean.bodyLength, 0);
    EXPECT_TRUE(bean.body.empty());
}

TEST(PackageBean, ReaderGivesTypeZeroForANegativeLength) {
    for (int32_t length : {-1, -5, INT32_MIN}) {
        auto frame = header(S2C_USER_IN, length);
        PackageBean bean(frame.data(), static_cast<int>(frame.size()));
        EXPECT_EQ(bean.type, 0) << length;
        EXPECT_EQ(bean.bodyLength, 0) << length;
        EXPECT_TRUE(bean.body.empty()) << length;
    }
}

// The transports never hand over such frames; the reader still must not read past them.
TEST(PackageBean, ReaderRefusesFramesShorterThanTheyClaim) {
    struct Case {
        std::vector<char> frame;
        const char* what;
    };
    // The last case also guards the size arithmetic: INT32_MAX plus the five header bytes does not
    // fit a 32-bit int.
    std::vector<Case> cases = {
        {{}, "empty"},
        {bytes({0x61, 1, 0}), "shorter than a header"},
        {header(S2C_USER_IN, 10), "header announcing a missing body"},
        {header(S2C_USER_IN, INT32_MAX), "header announcing a huge body"},
    };
    for (const auto& c : cases) {
        PackageBean bean(c.frame.data(), static_cast<int>(c.frame.size()));
        EXPECT_EQ(bean.type, 0) << c.what;
        EXPECT_TRUE(bean.body.empty()) << c.what;
    }
    // The size would cover a full header, so only a check of the pointer itself can catch this.
    PackageBean fromNull(nullptr, 5);
    EXPECT_EQ(fromNull.type, 0);
}

TEST(PackageBean, LargestFrameRoundTrips) {
    const std::string body(kMaxPackageBodySize, 'z');
    PackageBean written(S2C_PKG, body);
    ASSERT_EQ(written.frameBuffer.size(), static_cast<size_t>(kMaxPackageSize));
    PackageBean read(written.frameBuffer.data(), kMaxPackageSize);
    // With the five header bytes this makes 100000, the size of the largest whole frame.
    EXPECT_EQ(read.bodyLength, 99995);
    EXPECT_EQ(read.body, body);
}

TEST(PackageBean, TypeTableMatchesTheWireCodes) {
    struct Code {
        char type;
        int wire;
    };
    const Code codes[] = {
        {C2S_SUBSCRIBE, 0x51},     {C2S_BROADCAST_RPC, 0x53},   {C2S_UNICAST_RPC, 0x54},
        {C2S_BROADCAST_PKG, 0x55}, {C2S_UNICAST_PKG, 0x56},     {C2S_PING, 0xFC},
        {S2C_PONG, 0xFD},          {S2C_SESSION, 0x52},         {S2C_INDEX, 0x60},
        {S2C_USER_IN, 0x61},       {V2_S2C_OFF, 0x62},          {S2C_USER_NUM, 0x63},
        {S2C_USER_UPDATE, 0x64},   {S2C_USER_OUT, 0x65},        {S2C_CHAT, 0x66},
        {S2C_USER_DISCONNECT, 0x67}, {S2C_RPC, 0x68},           {S2C_STATUS_ADD, 0x69},
        {S2C_STATUS_DELETE, 0x70}, {V3_S2C_STATUS_UPDATE, 0x71}, {S2C_PKG, 0x72},
    };
    // Each code is checked for its numeric value and for surviving a write and a read unchanged.
    for (const auto& c : codes) {
        EXPECT_EQ(static_cast<unsigned char>(c.type), c.wire);
        PackageBean bean(c.type, "{}");
        PackageBean read(bean.frameBuffer.data(), static_cast<int>(bean.frameBuffer.size()));
        EXPECT_EQ(read.type, c.type);
    }
}
