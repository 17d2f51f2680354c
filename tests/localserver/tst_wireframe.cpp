// The server's own frame code: the byte layout written out by hand, so that it does not lean on the
// client library's packet class it is the peer of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/signal/wireframe.h"

namespace orvane {
namespace localserver {
namespace {

TEST(WireFrame, TypeThenLittleEndianLengthThenBody) {
    EXPECT_EQ(wire::frame(wire::kChat, "ab"), (std::vector<char>{'f', 2, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(wire::frame(wire::kPong, ""), (std::vector<char>{static_cast<char>(0xFD), 0, 0, 0, 0}));
    const std::vector<char> large = wire::frame(wire::kRpc, std::string(0x12345, 'x'));
    ASSERT_EQ(large.size(), 5u + 0x12345u);
    EXPECT_EQ(std::vector<char>(large.begin(), large.begin() + 5), (std::vector<char>{'h', 0x45, 0x23, 0x01, 0}));
}

TEST(WireFrame, LengthIsReadLittleEndianAndMaySayNegative) {
    struct Case {
        std::vector<unsigned char> header;
        int32_t length;
    };
    const Case cases[] = {
        {{'Q', 0, 0, 0, 0}, 0},
        {{'Q', 0x10, 0x27, 0, 0}, 10000},
        {{'Q', 0x9F, 0x86, 0x01, 0}, 99999},
        {{'Q', 0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{'Q', 0, 0, 0, 0x80}, INT32_MIN},
    };
    for (const Case& c : cases) {
        const std::string bytes(c.header.begin(), c.header.end());
        EXPECT_EQ(wire::bodyLength(bytes.data()), c.length) << c.length;
    }
    EXPECT_EQ(wire::kMaxBodySize + wire::kHeaderSize, 100000);
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
