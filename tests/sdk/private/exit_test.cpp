// The media parts at process exit: the exit hook stops the media helper's jobs before the engine
// and the singletons they use go, also where the engine is made after the hook's first registration
// (under the thread sanitizer an engine destroyed under a running job is reported).

#include <gtest/gtest.h>

#include <cstdlib>

#include "avetestcontrol.h"
#include "private/zvmediahelper.h"
#include "waitfor.h"

namespace {

TEST(MediaPartsAtExitTest, ExitRightAfterTheEngineStartUpEndsCleanly) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            // Real devices listed: the start-up job's first device look-up starts the engine's
            // device monitor, which the engine's end at exit stops.
            setenv("ZV_RTC_REAL_DEVICES", "1", 1);
            avetest::recordJournal(true);
            // The helper alone, as a program that never makes the facade: the engine is made by the
            // start-up job, after the helper has registered the exit hook.
            zuva::ZvMediaHelper* helper = zuva::ZvMediaHelper::getInstance();
            helper->initSdk("zuva");
            // The exit comes while the job is still looking the devices up.
            if (!zvtest::waitFor([] { return !avetest::journalOf("AveNumberOfCaptureDevices").empty(); },
                                 zvtest::milliseconds(zvtest::scaledMs(20000))))
                std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
