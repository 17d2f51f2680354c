// The LibreOffice worker's limits at short values: restart after the job count, a job over its
// time limit, a crash. Each restart is a cold start, so the cases run in one sequence.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "docs/childprocess.h"
#include "docs/officeworker.h"
#include "tempdir.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using std::chrono::milliseconds;

TEST(OfficeWorkerLimits, RestartsAfterTheJobCountATimeoutAndACrash) {
    zvtest::TempDir folder;
    ChildProcess::Launch make;
    make.argv = {"/usr/bin/python3", ORVANE_DOCS_FIXTURE_SCRIPT, folder.file("fixtures")};
    std::string output, error;
    ASSERT_TRUE(runProgram(make, milliseconds(30000), output, error)) << error;
    std::filesystem::create_directories(folder.file("work"));

    OfficeWorker::Settings settings;
    settings.workFolder = folder.file("work");
    settings.timings.startLimit = milliseconds(zvtest::scaledMs(90000));
    settings.timings.jobLimit = milliseconds(zvtest::scaledMs(5000));
    settings.timings.jobsPerWorker = 2;
    OfficeWorker worker(settings);
    ASSERT_TRUE(worker.warmUp(error)) << error;
    EXPECT_EQ(1, worker.starts());

    const std::string input = folder.file("fixtures/letter.docx");
    int made = 0;
    auto convert = [&](std::string& reason) {
        return worker.convert(input, "MS Word 2007 XML", "writer_pdf_Export",
                              folder.file("out" + std::to_string(++made) + ".pdf"), reason);
    };
    std::string reason;
    ASSERT_TRUE(convert(reason)) << reason;
    ASSERT_TRUE(convert(reason)) << reason;
    EXPECT_EQ(1, worker.starts());
    ASSERT_TRUE(convert(reason)) << reason;  // the third job runs on a new worker
    EXPECT_EQ(2, worker.starts());
    EXPECT_EQ(1, worker.jobsOnWorker());

    // A worker that stops answering is killed at the time limit.
    ASSERT_EQ(0, kill(worker.officePid(), SIGSTOP));
    const auto began = zvtest::Clock::now();
    EXPECT_FALSE(convert(reason));
    EXPECT_EQ("timeout", reason);
    EXPECT_LT(zvtest::msSince(began), zvtest::scaledMs(5000) + 3000);
    ASSERT_TRUE(convert(reason)) << reason;
    EXPECT_EQ(3, worker.starts());

    // A worker that died is replaced on the next job.
    ASSERT_EQ(0, kill(worker.officePid(), SIGKILL));
    EXPECT_FALSE(convert(reason));
    EXPECT_EQ("worker crashed", reason);
    ASSERT_TRUE(convert(reason)) << reason;
    EXPECT_EQ(4, worker.starts());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
