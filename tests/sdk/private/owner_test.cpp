// The end of the library's owner in a program's main, while the engine's threads are busy: it
// returns, and no engine thread calls into the sink, a listener or a helper job afterwards. Each
// case makes the process's one owner itself (this program's main makes none) and runs in a process
// of its own. Under the sanitizers a late call into what the end freed is reported.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "avesdk.h"
#include "avetestcontrol.h"
#include "journal.h"
#include "private/zvmediabridge.h"
#include "private/zvmediahelper.h"
#include "recordingavelistener.h"
#include "waitfor.h"
#include "zvsdkowner.h"

namespace {

using zvtest::Journal;
using zvtest::RecordingAveListener;

TEST(ZvSdkOwnerEndTest, WhileTheEngineReportsAMicrophoneTestItDetachesTheSinkBeforeTheEngineGoes) {
    // The application's listener outlives the owner here, and is freed right after its end.
    auto journal = std::make_unique<Journal>();
    auto listener = std::make_unique<RecordingAveListener>(*journal);
    {
        zuva::ZvSdkOwner owner;
        ASSERT_EQ(AveCreate(0, 1, 3), 0);
        zuva::ZvMediaBridge* sink = zuva::ZvMediaBridge::getInstance();
        ASSERT_EQ(sink->attachToEngine(), 0);
        sink->addListener(listener.get());
        // The engine's threads report the level and PCM of the test until the engine stops.
        int handle = -1;
        ASSERT_EQ(AveOpenAudioRecordingDevice(&handle, 0), 0);
        ASSERT_TRUE(journal->waitSize(10));
    }
    const size_t heard = journal->size();
    listener.reset();
    EXPECT_GE(heard, 10u);
}

TEST(ZvSdkOwnerEndTest, RightAfterTheEngineStartUpItStopsTheHelpersJobFirst) {
    // Real devices listed: the start-up job's first device look-up starts the engine's device
    // monitor, which the engine's end stops.
    setenv("ZV_RTC_REAL_DEVICES", "1", 1);
    zuva::ZvSdkOwner owner;
    avetest::recordJournal(true);
    // The helper alone, as a program that never makes the facade: the engine is made by the
    // start-up job.
    zuva::ZvMediaHelper::getInstance()->initSdk("zuva");
    // The end comes while the job is still looking the devices up (under the thread sanitizer an
    // engine destroyed under a running job is reported).
    ASSERT_TRUE(zvtest::waitFor([] { return !avetest::journalOf("AveNumberOfCaptureDevices").empty(); },
                                zvtest::milliseconds(zvtest::scaledMs(20000))));
}

}  // namespace
