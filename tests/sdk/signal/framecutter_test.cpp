/*
 * Runs byte streams through FrameCutter in chosen piece sizes and compares the frames it delivers
 * with those that went in. feed() plays the transport: it asks wanted() how much may come next,
 * copies at most that much into space(), then passes the count to received(), and it stops at the
 * first refusal. The cutter keeps its place between feed() calls, so a test can leave a frame half
 * done and look at what is wanted next.
 */
#include "Sdk/signal/framecutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Sdk/signal/packagebean.h"

using zuva::FrameCutter;

namespace {

std::string frame(char type, const std::string& body) {
    const zuva::PackageBean bean(type, body);
    return std::string(bean.frameBuffer.begin(), bean.frameBuffer.end());
}

// All five bytes start as the type, then the last four are overwritten with the length.
std::string header(char type, int32_t length) {
    std::string out(zuva::kPackageHeaderSize, type);
    std::memcpy(&out[1], &length, sizeof(length));
    return out;
}

// Feeds the bytes in pieces of at most `piece` bytes, as a transport's reads would; returns the
// frames delivered, and whether the cutter refused a header.
struct Fed {
    std::vector<std::string> frames;
    bool refused = false;
};

Fed feed(FrameCutter& cutter, const std::string& bytes, size_t piece) {
    Fed fed;
    const FrameCutter::Deliver keep = [&fed](char* data, int length) { fed.frames.emplace_back(data, length); };
    size_t at = 0;
    while (at < bytes.size() && !fed.refused) {
        // Capped by wanted() so that a copy never runs past the current header or body: with
        // 32-byte pieces, a fresh cutter still gets 5 bytes first.
        const size_t count = std::min({piece, cutter.wanted(), bytes.size() - at});
        std::memcpy(cutter.space(), bytes.data() + at, count);
        at += count;
        fed.refused = !cutter.received(count, keep);
    }
    return fed;
}

}  // namespace

TEST(FrameCutter, FramesComeOutWholeWhateverThePieces) {
    const std::vector<std::string> frames = {frame(zuva::S2C_PONG, ""), frame(zuva::S2C_CHAT, R"({"message":"hi"})"),
                                             frame(zuva::S2C_RPC, std::string(3000, 'r')), frame('x', "")};
    std::string stream;
    for (const auto& f : frames) {
        stream += f;
    }
    for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, size_t{7}, size_t{32}, stream.size()}) {
        FrameCutter cutter;
        const Fed fed = feed(cutter, stream, piece);
        EXPECT_FALSE(fed.refused) << piece;
        EXPECT_EQ(fed.frames, frames) << piece;
        // Back to wanting a header, so nothing of the last frame is left over.
        EXPECT_EQ(cutter.wanted(), static_cast<size_t>(zuva::kPackageHeaderSize)) << piece;
    }
}

TEST(FrameCutter, AsksForNoMoreThanTheCurrentStep) {
    FrameCutter cutter;
    EXPECT_EQ(cutter.wanted(), 5u);
    feed(cutter, header('a', 10), 5);
    EXPECT_EQ(cutter.wanted(), 10u);
    feed(cutter, "abc", 3);
    // 3 of the 10 announced body bytes are in.
    EXPECT_EQ(cutter.wanted(), 7u);
}

TEST(FrameCutter, TheLargestFrameIsTakenAndOneByteMoreIsRefusedBeforeItsBody) {
    FrameCutter largest;
    const Fed whole = feed(largest, frame('a', std::string(zuva::kMaxPackageBodySize, 'b')), 4096);
    ASSERT_EQ(whole.frames.size(), 1u);
    EXPECT_EQ(whole.frames[0].size(), static_cast<size_t>(zuva::kMaxPackageSize));

    for (int32_t length : {zuva::kMaxPackageBodySize + 1, -1, INT32_MIN, INT32_MAX}) {
        FrameCutter cutter;
        const Fed fed = feed(cutter, header('a', length) + "body", 1);
        EXPECT_TRUE(fed.refused) << length;
        EXPECT_TRUE(fed.frames.empty()) << length;
        EXPECT_EQ(cutter.announcedLength(), length);
    }
}

TEST(FrameCutter, ResetDropsAHalfReceivedFrame) {
    FrameCutter cutter;
    // After 5 header bytes and 4 of the 100 body bytes, 96 are still due; without the reset the
    // next frame would be taken as body.
    feed(cutter, header('a', 100) + "half", 64);
    cutter.reset();
    const Fed fed = feed(cutter, frame('c', "{}"), 64);
    ASSERT_EQ(fed.frames.size(), 1u);
    EXPECT_EQ(fed.frames[0], frame('c', "{}"));
}
