// The test programs' main: GoogleTest's own, but a run whose every selected case skipped itself
// (GTEST_SKIP) and none failed exits with kAllSkippedExitCode, so CTest reports it as skipped.
// Built once per owner: the library's tests run inside a zuva::ZvSdkOwner, the engine's inside an
// ave::EngineOwner, which end the parts' threads once the cases have run, as a program's main does.
#include <gtest/gtest.h>

#if defined(ZV_GTEST_OWNS_SDK)
#include "zvsdkowner.h"
using ProcessOwner = zuva::ZvSdkOwner;
#elif defined(ZV_GTEST_OWNS_ENGINE)
#include "aveowner.h"
using ProcessOwner = ave::EngineOwner;
#else
struct ProcessOwner {};
#endif

namespace {
constexpr int kAllSkippedExitCode = 77;
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        const ProcessOwner owner;
        result = RUN_ALL_TESTS();
    }
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kAllSkippedExitCode;
    return result;
}
