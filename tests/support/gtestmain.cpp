// The test programs' main: GoogleTest's own, but a run whose every selected case skipped itself
// (GTEST_SKIP) and none failed exits with kAllSkippedExitCode, so CTest reports it as skipped.
#include <gtest/gtest.h>

namespace {
constexpr int kAllSkippedExitCode = 77;
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kAllSkippedExitCode;
    return result;
}
