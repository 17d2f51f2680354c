#include <dirent.h>
#include <gtest/gtest.h>

#include "Sdk/utils/zuvalog.h"

namespace {

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(tasks);
    }
    return count;
}

}  // namespace

// Linking the library starts nothing: the log's upload workers and report timers come with its
// first use.
TEST(ZuvaLogLazyTest, ThreadsStartOnFirstUseOnly) {
    const int before = threadCount();
    ASSERT_GT(before, 0);
    zuva::ZuvaLog* log = zuva::ZuvaLog::getInstance();
    log->setIsTest(true);
    const int after = threadCount();
    EXPECT_GE(after - before, 7) << "four upload workers and three report timers";
}
