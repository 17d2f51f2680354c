#pragma once

#include "datagramcapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kcptest {

// Two engines, a and b, on conversation Conv, each writing what it sends into its own capture;
// both are released after the test.
template <uint32_t Conv>
class CapturingPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = createCapturing(Conv, outA);
        b = createCapturing(Conv, outB);
    }
    void TearDown() override
    {
        ikcp_release(a);
        ikcp_release(b);
    }

    DatagramCapture outA;
    DatagramCapture outB;
    ikcpcb* a = nullptr;
    ikcpcb* b = nullptr;
};

} // namespace kcptest
