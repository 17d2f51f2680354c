// The engine behind the standard KCP interface: exact signatures, and the results the standard
// library gives for the calls its users rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "datagramcapture.h"

using namespace kcptest;

// The standard signatures, so that a program written for the standard library compiles here.
static_assert(std::is_same_v<decltype(&ikcp_create), ikcpcb* (*)(IUINT32, void*)>);
static_assert(std::is_same_v<decltype(&ikcp_release), void (*)(ikcpcb*)>);
static_assert(std::is_same_v<decltype(&ikcp_setoutput), void (*)(ikcpcb*, int (*)(const char*, int, ikcpcb*, void*))>);
static_assert(std::is_same_v<decltype(&ikcp_recv), int (*)(ikcpcb*, char*, int)>);
static_assert(std::is_same_v<decltype(&ikcp_send), int (*)(ikcpcb*, const char*, int)>);
static_assert(std::is_same_v<decltype(&ikcp_update), void (*)(ikcpcb*, IUINT32)>);
static_assert(std::is_same_v<decltype(&ikcp_check), IUINT32 (*)(const ikcpcb*, IUINT32)>);
static_assert(std::is_same_v<decltype(&ikcp_input), int (*)(ikcpcb*, const char*, long)>);
static_assert(std::is_same_v<decltype(&ikcp_flush), void (*)(ikcpcb*)>);
static_assert(std::is_same_v<decltype(&ikcp_peeksize), int (*)(const ikcpcb*)>);
static_assert(std::is_same_v<decltype(&ikcp_setmtu), int (*)(ikcpcb*, int)>);
static_assert(std::is_same_v<decltype(&ikcp_wndsize), int (*)(ikcpcb*, int, int)>);
static_assert(std::is_same_v<decltype(&ikcp_waitsnd), int (*)(const ikcpcb*)>);
static_assert(std::is_same_v<decltype(&ikcp_nodelay), int (*)(ikcpcb*, int, int, int, int)>);
static_assert(std::is_same_v<decltype(&ikcp_log), void (*)(ikcpcb*, int, const char*, ...)>);
static_assert(std::is_same_v<decltype(&ikcp_allocator), void (*)(void* (*)(size_t), void (*)(void*))>);
static_assert(std::is_same_v<decltype(&ikcp_getconv), IUINT32 (*)(const void*)>);
static_assert(sizeof(IUINT32) == 4 && sizeof(IINT32) == 4 && sizeof(IUINT16) == 2 && sizeof(IUINT8) == 1 &&
              sizeof(IINT64) == 8 && sizeof(IUINT64) == 8 && sizeof(IINT16) == 2 && sizeof(IINT8) == 1);

namespace {

constexpr uint32_t kStandardApiConv = 0x5A5A0001;

// Gives each test its own engine from createCapturing, so limits such as 1176 bytes per segment
// come from that helper's settings, not the library's defaults.
class KcpStandardApi : public ::testing::Test {
protected:
    void SetUp() override { kcp = createCapturing(kStandardApiConv, out); }
    void TearDown() override { ikcp_release(kcp); }

    DatagramCapture out;
    ikcpcb* kcp = nullptr;
};

TEST_F(KcpStandardApi, SendReturnsTheBytesQueued) {
    EXPECT_EQ(5, ikcp_send(kcp, "hello", 5));
    const std::string large(5000, 'x');  // several segments
    EXPECT_EQ(5000, ikcp_send(kcp, large.data(), 5000));
    // Zero is a success here; failures are negative, so callers must test for less than 0 and not
    // for 0.
    EXPECT_EQ(0, ikcp_send(kcp, nullptr, 0)) << "an empty message";
    EXPECT_EQ(-1, ikcp_send(kcp, "x", -1));
    // 200 full segments of 1176 bytes make 235200 bytes, too many fragments for one message; -2
    // tells this apart from the -1 of a negative length.
    const std::string tooLong(200 * 1176, 'y');
    EXPECT_EQ(-2, ikcp_send(kcp, tooLong.data(), static_cast<int>(tooLong.size())));
    // Stream mode may append to the last queued segment instead of opening a new one; the result
    // must still count all 3 bytes.
    kcp->stream = 1;
    EXPECT_EQ(3, ikcp_send(kcp, "abc", 3));
}

TEST_F(KcpStandardApi, FlushDoesNothingBeforeTheFirstUpdate) {
    DatagramCapture capture;
    // Built by hand rather than by createCapturing, so the calls in this test are the only ones
    // the engine has seen.
    ikcpcb* fresh = ikcp_create(kStandardApiConv, &capture);
    ikcp_setoutput(fresh, &DatagramCapture::output);
    ASSERT_EQ(4, ikcp_send(fresh, "data", 4));
    // Setting current by hand does not count as an update: the flush must leave the 4 bytes
    // queued, and the first ikcp_update then sends them as one datagram.
    fresh->current = 100;
    ikcp_flush(fresh);
    EXPECT_TRUE(capture.datagrams.empty());
    ikcp_update(fresh, 100);
    EXPECT_EQ(1u, capture.datagrams.size());
    ikcp_release(fresh);
}

TEST_F(KcpStandardApi, NegativeLengthPeeksWithoutTaking) {
    DatagramCapture peerOut;
    ikcpcb* peer = createCapturing(kStandardApiConv, peerOut);
    ASSERT_EQ(7, ikcp_send(peer, "message", 7));
    flushAt(peer, 1);
    for (const Bytes& datagram : peerOut.take()) {
        ASSERT_EQ(0, feed(kcp, datagram, 2));
    }
    char buffer[16] = {};
    // The magnitude of a negative length is the buffer size, so this offers 3 bytes for a 7-byte
    // message. The expected -3 is the error code and equals the argument only by chance.
    EXPECT_EQ(-3, ikcp_recv(kcp, buffer, -3)) << "a peek buffer too small";
    EXPECT_EQ(7, ikcp_recv(kcp, buffer, -16));
    EXPECT_EQ("message", std::string(buffer, 7));
    EXPECT_EQ(7, ikcp_peeksize(kcp)) << "still there";
    EXPECT_EQ(7, ikcp_recv(kcp, buffer, 16));
    EXPECT_EQ(-1, ikcp_recv(kcp, buffer, -16));
    ikcp_release(peer);
}

TEST_F(KcpStandardApi, ConversationOfADatagramAndSettingMirrors) {
    const unsigned char datagram[4] = {0x01, 0x00, 0x5A, 0x5A};
    EXPECT_EQ(kStandardApiConv, ikcp_getconv(datagram));
    EXPECT_EQ(1200u, kcp->mtu);
    EXPECT_EQ(1176u, kcp->mss);
    EXPECT_EQ(10u, kcp->interval);
    EXPECT_EQ(1u, kcp->nodelay);
    // Changing the MTU must recompute mss as the MTU minus the 24-byte segment header: 1200 - 24 =
    // 1176 before, 500 - 24 = 476 after.
    ASSERT_EQ(0, ikcp_setmtu(kcp, 500));
    EXPECT_EQ(476u, kcp->mss);
}

std::vector<std::string> logged;

void writeLog(const char* line, ikcpcb*, void*) { logged.emplace_back(line); }

TEST_F(KcpStandardApi, LogWritesOnlyTheMaskedCategories) {
    logged.clear();
    kcp->writelog = &writeLog;
    ikcp_log(kcp, IKCP_LOG_INPUT, "not wanted %d", 1);
    EXPECT_TRUE(logged.empty());
    kcp->logmask = IKCP_LOG_OUTPUT | IKCP_LOG_SEND;
    ikcp_log(kcp, IKCP_LOG_SEND, "wanted %d", 2);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("wanted 2", logged[0]);
    ASSERT_EQ(3, ikcp_send(kcp, "abc", 3));
    ikcp_update(kcp, 1000);
    // One line comes from the direct ikcp_log call; the send and output categories must add at
    // least one each, hence 3 or more.
    EXPECT_GE(logged.size(), 3u) << "the send and the datagram written";
}

int allocations = 0;
int releases = 0;

void* countingMalloc(size_t size) {
    ++allocations;
    return std::malloc(size);
}

void countingFree(void* pointer) {
    ++releases;
    std::free(pointer);
}

TEST(KcpAllocator, ControlBlocksComeFromTheGivenAllocator) {
    // The hooks are process-wide and must be in place before ikcp_create. Creating and releasing
    // an engine without traffic is expected to use each of them once.
    ikcp_allocator(&countingMalloc, &countingFree);
    ikcpcb* kcp = ikcp_create(1, nullptr);
    ASSERT_NE(nullptr, kcp);
    ikcp_release(kcp);
    // Restores the default only after the release, so that the block goes back to the allocator it
    // came from.
    ikcp_allocator(nullptr, nullptr);
    EXPECT_EQ(1, allocations);
    EXPECT_EQ(1, releases);
    ikcp_release(ikcp_create(2, nullptr));
    EXPECT_EQ(1, allocations) << "malloc and free again";
}

}  // namespace
