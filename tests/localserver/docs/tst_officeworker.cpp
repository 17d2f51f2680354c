// The LibreOffice worker's limits: restart after the job count and after a crash (one sequence, as
// each restart is a cold start), and a job over its time limit; whichever way a worker ends, the
// pipe sockets its office made go with it. Workers side by side share nothing with each other nor
// with the user's own LibreOffice.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "docs/childprocess.h"
#include "docs/officeworker.h"
#include "tempdir.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using std::chrono::milliseconds;

// A conversion's cost on a loaded machine: the first job of a worker loads the import filters.
constexpr int kLoadedJobLimitMs = 60000;

// The sockets of a running worker's office: its pipe in the private folder of the work folder,
// and they all exist.
void expectPrivatePipe(const OfficeWorker& worker, const std::string& workFolder) {
    const std::vector<std::string> sockets = worker.socketPaths();
    EXPECT_NE(sockets.end(), std::find(sockets.begin(), sockets.end(), workFolder + "/pipe/uno"));
    for (const std::string& socket : sockets) EXPECT_TRUE(std::filesystem::exists(socket)) << socket;
    struct stat info {};
    ASSERT_EQ(0, stat((workFolder + "/pipe").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
}

void expectGone(const std::vector<std::string>& sockets) {
    EXPECT_FALSE(sockets.empty());
    for (const std::string& socket : sockets) EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
}

struct OfficeFixtures {
    zvtest::TempDir folder;
    std::string error;

    bool make() {
        ChildProcess::Launch make;
        make.argv = {"/usr/bin/python3", ORVANE_DOCS_FIXTURE_SCRIPT, folder.file("fixtures")};
        std::string output;
        if (!runProgram(make, milliseconds(30000), output, error)) return false;
        std::filesystem::create_directories(folder.file("work"));
        return true;
    }
    OfficeWorker::Settings settings(int jobLimitMs, const std::string& work) const {
        OfficeWorker::Settings settings;
        settings.workFolder = folder.file(work);
        std::filesystem::create_directories(settings.workFolder);
        settings.timings.startLimit = milliseconds(zvtest::scaledMs(90000));
        settings.timings.jobLimit = milliseconds(zvtest::scaledMs(jobLimitMs));
        settings.timings.jobsPerWorker = 2;
        return settings;
    }
};

TEST(OfficeWorkerLimits, RestartsAfterTheJobCountAndACrash) {
    OfficeFixtures fixtures;
    ASSERT_TRUE(fixtures.make()) << fixtures.error;
    OfficeWorker worker(fixtures.settings(kLoadedJobLimitMs, "work"));
    std::string error;
    ASSERT_TRUE(worker.warmUp(error)) << error;
    EXPECT_EQ(1, worker.starts());

    const std::string input = fixtures.folder.file("fixtures/letter.docx");
    int made = 0;
    auto convert = [&](std::string& reason) {
        return worker.convert(input, "MS Word 2007 XML", "writer_pdf_Export",
                              fixtures.folder.file("out" + std::to_string(++made) + ".pdf"), reason);
    };
    std::string reason;
    ASSERT_TRUE(convert(reason)) << reason;
    ASSERT_TRUE(convert(reason)) << reason;
    EXPECT_EQ(1, worker.starts());
    ASSERT_TRUE(convert(reason)) << reason;  // the third job runs on a new worker
    EXPECT_EQ(2, worker.starts());
    EXPECT_EQ(1, worker.jobsOnWorker());

    // A worker that died is replaced on the next job, and its sockets are removed.
    expectPrivatePipe(worker, fixtures.folder.file("work"));
    const std::vector<std::string> crashed = worker.socketPaths();
    ASSERT_EQ(0, kill(worker.officePid(), SIGKILL));
    EXPECT_FALSE(convert(reason));
    EXPECT_EQ("worker crashed", reason);
    expectGone(crashed);
    ASSERT_TRUE(convert(reason)) << reason;
    EXPECT_EQ(3, worker.starts());
    // Stopped: no socket is left.
    const std::vector<std::string> running = worker.socketPaths();
    worker.stop();
    expectGone(running);
    // No start ran the office's graphics self-tests, which write this log (the profile names the
    // installed version as the one it last ran).
    EXPECT_FALSE(std::filesystem::exists(fixtures.folder.file("work/profile/user/GraphicsRenderTests.log")));
}

// A worker that stops answering is killed at the time limit, which is short here: the stopped
// worker makes every job run into it, so no real conversion runs under it. Nothing has to fit in
// the limit, so the sanitizers' slowdown does not stretch it (only the bound on the kill below).
TEST(OfficeWorkerLimits, KillsAWorkerThatStopsAnsweringAtTheJobLimit) {
    OfficeFixtures fixtures;
    ASSERT_TRUE(fixtures.make()) << fixtures.error;
    const int jobLimitMs = 3000;
    OfficeWorker::Settings settings = fixtures.settings(jobLimitMs, "work");
    settings.timings.jobLimit = milliseconds(jobLimitMs);
    OfficeWorker worker(settings);
    std::string error;
    ASSERT_TRUE(worker.warmUp(error)) << error;
    expectPrivatePipe(worker, fixtures.folder.file("work"));
    const std::vector<std::string> sockets = worker.socketPaths();
    const pid_t stopped = worker.officePid();
    ASSERT_EQ(0, kill(stopped, SIGSTOP));

    std::string reason;
    const auto began = zvtest::Clock::now();
    EXPECT_FALSE(worker.convert(fixtures.folder.file("fixtures/letter.docx"), "MS Word 2007 XML", "writer_pdf_Export",
                                fixtures.folder.file("out.pdf"), reason));
    EXPECT_EQ("timeout", reason);
    EXPECT_LT(zvtest::msSince(began), jobLimitMs + zvtest::scaledMs(3000));
    // Killed and reaped: no such process is left.
    EXPECT_NE(stopped, worker.officePid());
    EXPECT_NE(0, kill(stopped, 0));
    expectGone(sockets);
}

// HOME set for the test's own process while it lives, then as it was.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& home) {
        const char* old = getenv("HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome() {
        if (had_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    bool had_ = false;
    std::string old_;
};

std::set<std::string> filesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) files.insert(entry.path());
    return files;
}

// The user runs LibreOffice too: its profile in the user's home holds an extension registry caught
// halfway through a write (as that LibreOffice leaves it while it registers extensions). Two
// workers started side by side beside it each start and convert, and neither writes to that home.
TEST(OfficeWorkerIsolation, TwoWorkersSideBySideBesideTheUsersOwnOffice) {
    OfficeFixtures fixtures;
    ASSERT_TRUE(fixtures.make()) << fixtures.error;
    const std::string registry =
        "home/.config/libreoffice/4/user/uno_packages/cache/registry/"
        "com.sun.star.comp.deployment.component.PackageRegistryBackend/";
    fixtures.folder.write(registry + "unorc", "UNO_SERVICES=?$ORIGIN/common.rdb\n");
    fixtures.folder.write(registry + "common.rdb",
                          "<?xml version=\"1.0\"?>\n<components xmlns=\"http://openoffice.org/2010/uno-components\">\n"
                          "<component loader=\"com.sun.star.loader.SharedLibrary\" uri=\"vnd.sun.star.expand:");
    const std::set<std::string> homeBefore = filesBelow(fixtures.folder.file("home"));
    const ScopedHome home(fixtures.folder.file("home"));

    auto run = [&](const std::string& work) {
        OfficeWorker worker(fixtures.settings(kLoadedJobLimitMs, work));
        std::string reason;
        if (!worker.warmUp(reason)) return work + ": " + reason;
        const std::string output = fixtures.folder.file(work + ".pdf");
        if (!worker.convert(fixtures.folder.file("fixtures/letter.docx"), "MS Word 2007 XML", "writer_pdf_Export",
                            output, reason))
            return work + ": " + reason;
        return zvtest::readFile(output).compare(0, 5, "%PDF-") == 0 ? std::string() : work + ": no PDF";
    };
    auto first = std::async(std::launch::async, run, "first");
    auto second = std::async(std::launch::async, run, "second");
    EXPECT_EQ("", first.get());
    EXPECT_EQ("", second.get());
    EXPECT_EQ(homeBefore, filesBelow(fixtures.folder.file("home")));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
