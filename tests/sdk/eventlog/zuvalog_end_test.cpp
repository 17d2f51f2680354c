// The end of the library's owner, as a program's main ends it, with the log's uploads queued and
// running and its report timers running: the log stops its threads before its state and the
// process's statics go (under the sanitizers any slip fails the run). The case makes the process's
// one owner itself (this program's main makes none).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Sdk/utils/zuvalog.h"
#include "eventlog_support.h"
#include "zvsdkowner.h"

using zuva::ZuvaLog;
using namespace zvtest;

TEST(ZuvaLogEndTest, TheOwnersEndWithUploadsUnderWayStopsTheLogFirst) {
    LogSink sink;
    sink.delayReplies(50ms);
    {
        zuva::ZvSdkOwner owner;
        ZuvaLog* log = ZuvaLog::getInstance();
        log->setIsTest(false);
        log->setLogUrl(sink.url());
        for (int i = 0; i < 40; ++i) log->logError(1, "under way " + std::to_string(i));
        for (int i = 0; i < 5; ++i) log->logInfo(616, "pending", false);
        ASSERT_TRUE(sink.waitForCount(4));  // uploads under way as the owner ends
    }
    // The owner's end stopped the log's timers and joined its upload workers before the log's state
    // and the HTTP client went: the uploads it had started were answered then, the others dropped, and
    // nothing is uploaded once it is gone.
    const size_t uploadedAtTheEnd = sink.count();
    EXPECT_FALSE(sink.waitForCount(uploadedAtTheEnd + 1, 500ms));
    sink.stop();
    EXPECT_EQ(sink.count(), uploadedAtTheEnd);
}
