/*
 * Exercises the system information code against small fixture trees that imitate /proc, /sys and
 * /etc, so that each expected number can be worked out by hand. The lower tests give SystemFiles a
 * temporary root directly and hand it to CpuLoadSampler. The upper ones go through process-wide
 * objects and free functions, so FixtureRoot redirects the shared reader and ScopedEnv adjusts the
 * environment, both undoing their change on destruction. The last test reads the real machine and
 * therefore checks ranges only.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Sdk/utils/zvsysteminfo.h"
#include "private/system/cpuloadsampler.h"
#include "private/system/systemfiles.h"
#include "private/system/zvsystemquery.h"
#include "testsupport.h"

using zuva::CpuLoadSampler;
using zuva::SystemFiles;
using zuva::ZvSystemInfo;

namespace {

// 16777216 kB is exactly 16 GiB and 4194304 kB is 4 GiB. Free, buffers and cached add up to
// 3407872 kB, which differs from MemAvailable, so a reader that takes the wrong source gives
// another result.
const char* kMemInfo16GiB =
    "MemTotal:       16777216 kB\n"
    "MemFree:         1048576 kB\n"
    "MemAvailable:    4194304 kB\n"
    "Buffers:          262144 kB\n"
    "Cached:          2097152 kB\n";

// Builds /proc/stat text with the first five counters of the total line set and the other five at
// zero. The cpu0 and intr lines after it hold other numbers, so a parser that reads them as the
// total fails the tests.
std::string cpuLine(uint64_t user, uint64_t nice, uint64_t system, uint64_t idle, uint64_t iowait) {
    return "cpu  " + std::to_string(user) + " " + std::to_string(nice) + " " + std::to_string(system) + " " +
           std::to_string(idle) + " " + std::to_string(iowait) + " 0 0 0 0 0\ncpu0 1 2 3 4 5 0 0 0 0 0\nintr 1\n";
}

// /proc/self/stat with utime, stime and starttime; the command name holds spaces and parentheses.
std::string selfStat(uint64_t utime, uint64_t stime, uint64_t start) {
    // Because the name contains a closing parenthesis itself, the fields can be counted only from
    // the last one in the line. Counted that way, utime, stime and starttime are fields 14, 15 and
    // 22.
    std::string line = "4242 (my (odd) prog) S 1 4242 4242 0 -1 4194304 100 0 0 0 ";
    line += std::to_string(utime) + " " + std::to_string(stime) + " 0 0 20 0 5 0 " + std::to_string(start);
    return line + " 12345678 900 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

// Points the process-wide reader at a fixture folder for the length of a test.
class FixtureRoot {
public:
    // The member dir is built before this body runs, so its path already exists. Two fixtures must
    // not be alive together: the first one destroyed would set the shared root back to "/" for
    // both.
    FixtureRoot() { SystemFiles::instance().setRoot(dir.path()); }
    ~FixtureRoot() { SystemFiles::instance().setRoot("/"); }
    zvtest::TempDir dir;
};

// Sets an environment variable, or removes it when value is null, and puts the earlier state back
// on destruction. The environment belongs to the whole process, so without this a test would
// change what later tests see.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // An unset variable and one set to an empty text are different states, so a flag is needed
        // to restore the right one.
        hadOld_ = old != nullptr;
        // The text is copied now because the pointer from getenv may no longer be valid after
        // setenv or unsetenv.
        if (old) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_, old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(SystemFilesTest, ReadsFixtureFiles) {
    zvtest::TempDir dir;
    // Two processors with different model names: the first one has to be reported.
    dir.write("proc/cpuinfo",
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz\n\n"
              "processor\t: 1\nmodel name\t: second\n");
    dir.write("proc/meminfo", kMemInfo16GiB);
    // VmPeak stands before VmRSS with a larger number, so the reader has to match the label and
    // cannot take the first size it meets.
    dir.write("proc/self/status", "Name:\tprog\nVmPeak:\t  999999 kB\nVmRSS:\t  307200 kB\n");
    dir.write("etc/os-release",
              "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    SystemFiles files(dir.path());

    EXPECT_EQ(files.cpuBrand(), "Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz");
    zuva::MemInfo mem;
    ASSERT_TRUE(files.memInfo(mem));
    EXPECT_EQ(mem.totalKb, 16777216u);
    EXPECT_TRUE(mem.hasAvailable);
    EXPECT_EQ(mem.availableKb, 4194304u);
    uint64_t rss = 0;
    ASSERT_TRUE(files.processResidentKb(rss));
    EXPECT_EQ(rss, 307200u);
    EXPECT_EQ(files.osPrettyName(), "Debian GNU/Linux 12 (bookworm)");
}

TEST(SystemFilesTest, MissingOrBrokenFilesGiveNothing) {
    zvtest::TempDir dir;
    SystemFiles files(dir.path());
    zuva::MemInfo mem;
    zuva::CpuTicks ticks;
    zuva::ProcessTimes times;
    uint64_t rss = 0;
    double uptime = 0;
    EXPECT_EQ(files.cpuBrand(), "");
    EXPECT_FALSE(files.memInfo(mem));
    EXPECT_FALSE(files.cpuTicks(ticks));
    EXPECT_FALSE(files.processTimes(times));
    EXPECT_FALSE(files.processResidentKb(rss));
    EXPECT_FALSE(files.uptimeSeconds(uptime));
    EXPECT_EQ(files.osPrettyName(), "");
    EXPECT_TRUE(files.connectedDisplays().empty());

    // Now the files exist but lack what is needed: a counter is not a number, the stat line ends
    // too early, MemTotal is missing, and no line names the model. Each reader has to fail as it
    // does for a missing file.
    dir.write("proc/stat", "cpu  1 x 3 4\n");
    dir.write("proc/self/stat", "12 (short) S 1 2\n");
    dir.write("proc/meminfo", "MemFree: 10 kB\n");
    dir.write("proc/cpuinfo", "processor : 0\nHardware : none\n");
    EXPECT_FALSE(files.cpuTicks(ticks));
    EXPECT_FALSE(files.processTimes(times));
    EXPECT_FALSE(files.memInfo(mem));
    EXPECT_EQ(files.cpuBrand(), "");
}

TEST(SystemFilesTest, OsReleaseQuotingAndFallbackLocation) {
    struct Case {
        std::string content, expected;
    };
    const std::vector<Case> cases = {
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"PRETTY_NAME='Single quoted'\n", "Single quoted"},
        {"PRETTY_NAME=\"Escaped \\\"name\\\"\"\n", "Escaped \"name\""},
        {"NAME=x\n", ""},
    };
    for (const auto& c : cases) {
        zvtest::TempDir dir;
        dir.write("usr/lib/os-release", c.content);  // read when /etc/os-release is missing
        EXPECT_EQ(SystemFiles(dir.path()).osPrettyName(), c.expected) << c.content;
    }
}

TEST(SystemFilesTest, ConnectedDisplaysUseTheirPreferredMode) {
    zvtest::TempDir dir;
    dir.write("sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    // The first line of modes counts as the preferred one, so this screen is 2560x1440 although it
    // also lists a smaller mode.
    dir.write("sys/class/drm/card0-HDMI-A-1/modes", "2560x1440\n1920x1080\n");
    dir.write("sys/class/drm/card0-DP-1/status", "disconnected\n");
    dir.write("sys/class/drm/card0-DP-1/modes", "");
    dir.write("sys/class/drm/card0-eDP-1/status", "connected\n");
    dir.write("sys/class/drm/card0-eDP-1/modes", "1920x1200\n");
    const auto displays = SystemFiles(dir.path()).connectedDisplays();
    ASSERT_EQ(displays.size(), 2u);
    // In byte order 'H' (72) comes before 'e' (101). The disconnected DP-1 is left out, which is
    // why two entries remain of three.
    EXPECT_EQ(displays[0].width, 2560);  // card0-HDMI-A-1 sorts before card0-eDP-1
    EXPECT_EQ(displays[0].height, 1440);
    EXPECT_EQ(displays[1].width, 1920);
    EXPECT_EQ(displays[1].height, 1200);
}

TEST(CpuLoadSamplerTest, MachineLoadFromTickDifferences) {
    zvtest::TempDir dir;
    SystemFiles files(dir.path());
    // 100 is the number of clock ticks per second, which the process load needs to compare uptime
    // in seconds with CPU time in ticks.
    CpuLoadSampler sampler(files, 100);

    EXPECT_DOUBLE_EQ(sampler.machineUsage(), CpuLoadSampler::kMachineUnreadable);

    // Since boot: 1000 ticks, 750 of them idle (600 idle + 150 iowait).
    dir.write("proc/stat", cpuLine(150, 50, 50, 600, 150));
    // The failed call above stored no sample, so the counters since boot are used as they are:
    // (1000 - 750) / 1000 = 25 %.
    EXPECT_NEAR(sampler.machineUsage(), 25.0, 1e-4);
    // Then 400 more ticks, 100 of them idle.
    dir.write("proc/stat", cpuLine(350, 100, 100, 680, 170));
    // Only the growth since the previous sample counts. The total goes from 1000 to 1400 and idle
    // from 750 to 850, so the load is (400 - 100) / 400 = 75 %.
    EXPECT_NEAR(sampler.machineUsage(), 75.0, 1e-4);
    // Within the same tick nothing moved: 100 (kept as the established behaviour).
    EXPECT_DOUBLE_EQ(sampler.machineUsage(), 100.0);
    // An unreadable file leaves the previous sample in place.
    dir.write("proc/stat", "garbage\n");
    EXPECT_DOUBLE_EQ(sampler.machineUsage(), CpuLoadSampler::kMachineUnreadable);
    dir.write("proc/stat", cpuLine(350, 100, 100, 780, 170));
    // Measured from the last readable sample, all 100 new ticks are idle, which gives 0 %. Had the
    // failed read cleared that sample, the result would be the load since boot, 550 / 1500 or
    // about 37 %.
    EXPECT_NEAR(sampler.machineUsage(), 0.0, 1e-4);
}

TEST(CpuLoadSamplerTest, ProcessLoadFromItsTicksAndUptime) {
    zvtest::TempDir dir;
    SystemFiles files(dir.path());
    CpuLoadSampler sampler(files, 100);

    EXPECT_DOUBLE_EQ(sampler.processUsage(), CpuLoadSampler::kProcessUnreadable);

    // Started 10 s after boot; now 30 s: 200 ticks of CPU in 2000 ticks of time.
    dir.write("proc/self/stat", selfStat(150, 50, 1000));
    // The first number is the uptime in seconds; the second is idle time summed over the cores and
    // plays no part in the expected results.
    dir.write("proc/uptime", "30.00 100.00\n");
    // Without an earlier sample the start of the process is the baseline: 30 s * 100 - 1000 = 2000
    // ticks of time, against 150 + 50 = 200 ticks of CPU.
    EXPECT_NEAR(sampler.processUsage(), 10.0, 1e-4);
    // 10 s later: 300 more ticks on several cores -> 30 %.
    dir.write("proc/self/stat", selfStat(400, 100, 1000));
    dir.write("proc/uptime", "40.00 120.00\n");
    EXPECT_NEAR(sampler.processUsage(), 30.0, 1e-4);
    // Two busy cores for 1 s -> 200 %.
    dir.write("proc/self/stat", selfStat(500, 200, 1000));
    dir.write("proc/uptime", "41.00 120.00\n");
    // CPU time grew from 500 to 700 ticks during 100 ticks of time. The result is relative to one
    // core, so unlike the machine load it may exceed 100.
    EXPECT_NEAR(sampler.processUsage(), 200.0, 1e-4);
    // No time passed.
    EXPECT_DOUBLE_EQ(sampler.processUsage(), 0.0);
}

TEST(SystemQueryTest, VersionFromRelease) {
    struct Case {
        std::string release, expected;
    };
    // At most three leading number parts are kept and absent ones become 0. Parts are read as
    // numbers, so "04" turns into 4, and text that does not start with a number gives 0.0.0.
    const std::vector<Case> cases = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"6.18.44-fc-v1607", "6.18.44"},
        {"5.10", "5.10.0"},
        {"4", "4.0.0"},
        {"", "0.0.0"},
        {"abc", "0.0.0"},
        {"3.2.1.9", "3.2.1"},
        {"12", "12.0.0"},
        {"22.04", "22.4.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(zuva::versionFromRelease(c.release), c.expected) << c.release;
}

TEST(SystemQueryTest, SystemVersionFromOsRelease) {
    struct Case {
        std::string osRelease, expected;
    };
    const std::vector<Case> cases = {
        {"NAME=Debian\nVERSION_ID=\"12\"\n", "12.0.0"},
        {"VERSION_ID=22.04\n", "22.4.0"},
        {"NAME=\"Rolling\"\n", "0.0.0"},
    };
    for (const auto& c : cases) {
        // Built anew for each case and destroyed at the end of the pass, so the shared root is
        // back at "/" before the next fixture redirects it.
        FixtureRoot fixture;
        fixture.dir.write("etc/os-release", c.osRelease);
        EXPECT_EQ(getSystemVersion(), c.expected) << c.osRelease;
    }
    FixtureRoot nothing;
    EXPECT_EQ(getSystemVersion(), "0.0.0");
}

TEST(SystemQueryTest, SystemInfoNameIsTheProductName) {
    FixtureRoot fixture;
    EXPECT_EQ(getSystemInfoName(), "");
    // The line break that ends the file must not become part of the name. The call before this one
    // returned an empty text, and that answer must not stick.
    fixture.dir.write("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 9\n");
    EXPECT_EQ(getSystemInfoName(), "ThinkPad X1 Carbon Gen 9");
}

TEST(SystemQueryTest, NoMonitorsWithoutADisplay) {
    FixtureRoot fixture;
    fixture.dir.write("sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    fixture.dir.write("sys/class/drm/card0-HDMI-A-1/modes", "1920x1080\n");
    // A connected screen is present in the fixture, so it is the absence of both variables alone
    // that has to empty the result.
    ScopedEnv x11("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    // Starts with three entries to show that ZvGetMonitors replaces the content of the vector
    // instead of appending to it.
    std::vector<ZvMonitorInfo> monitors(3);
    ZvGetMonitors(monitors);
    EXPECT_TRUE(monitors.empty());
    EXPECT_EQ(ZvSystemInfo::instance()->getMainScreenWidth(), 0u);
    EXPECT_EQ(ZvSystemInfo::instance()->getMainScreenHeight(), 0u);
}

TEST(SystemQueryTest, MonitorsSideBySideWithADisplay) {
    FixtureRoot fixture;
    fixture.dir.write("sys/class/drm/card0-DP-1/status", "connected\n");
    fixture.dir.write("sys/class/drm/card0-DP-1/modes", "2560x1440\n");
    fixture.dir.write("sys/class/drm/card0-DP-2/status", "connected\n");
    fixture.dir.write("sys/class/drm/card0-DP-2/modes", "1920x1080\n");
    // DISPLAY alone is enough to enable the list; WAYLAND_DISPLAY keeps whatever value the
    // environment has.
    ScopedEnv x11("DISPLAY", ":0");
    std::vector<ZvMonitorInfo> monitors;
    ZvGetMonitors(monitors);
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].x, 0);
    EXPECT_EQ(monitors[0].width, 2560);
    // Screens are laid out from left to right, so x is the width of the screen before it. The
    // first screen also supplies the main screen size checked below.
    EXPECT_EQ(monitors[1].x, 2560);
    EXPECT_EQ(monitors[1].y, 0);
    EXPECT_EQ(monitors[1].height, 1080);
    EXPECT_EQ(ZvSystemInfo::instance()->getMainScreenWidth(), 2560u);
    EXPECT_EQ(ZvSystemInfo::instance()->getMainScreenHeight(), 1440u);
}

TEST(ZvSystemInfoTest, MemoryFromFixtures) {
    FixtureRoot fixture;
    fixture.dir.write("proc/meminfo", kMemInfo16GiB);
    fixture.dir.write("proc/self/status", "VmRSS:\t  307200 kB\n");
    ZvSystemInfo* info = ZvSystemInfo::instance();
    // 16777216 kB * 1024 is 17179869184 bytes, and the fraction is dropped after the division.
    // This total is in units of 1,000,000 bytes while getMemMb counts MiB, so the two must not be
    // subtracted from each other.
    EXPECT_EQ(info->getMemTotal(), 17179u);  // 16 GiB / 1,000,000
    EXPECT_EQ(info->getMemMb(), 12288u);     // (16 GiB - 4 GiB available) in MiB
    EXPECT_EQ(info->getCurrentMaxMemMb(), 300u);

    fixture.dir.write("proc/meminfo",
                      "MemTotal: 8388608 kB\nMemFree: 1048576 kB\nBuffers: 1048576 kB\nCached: 2097152 kB\n");
    // 8388608 - (1048576 + 1048576 + 2097152) = 4194304 kB, which is 4096 MiB. The new file takes
    // effect at once, so the figure is not cached.
    EXPECT_EQ(info->getMemMb(), 4096u);  // no MemAvailable: free + buffers + cached are unused
}

TEST(ZvSystemInfoTest, UnreadableValuesAreZeroOrEmpty) {
    FixtureRoot fixture;  // an empty folder
    ZvSystemInfo* info = ZvSystemInfo::instance();
    EXPECT_EQ(info->getCpuInfo(), "");
    EXPECT_EQ(info->getMemTotal(), 0u);
    EXPECT_EQ(info->getMemMb(), 0u);
    EXPECT_EQ(info->getCurrentMaxMemMb(), 0u);
    // The two load calls signal failure with negative numbers, because 0 is a valid load.
    EXPECT_DOUBLE_EQ(info->getCpuUsage(), -100.0);
    EXPECT_DOUBLE_EQ(info->getCurrentCpu(), -1.0);
    EXPECT_EQ(info->getGpu(), "");
    EXPECT_EQ(info->getMemFreeTotal(), 0);
    EXPECT_EQ(info->getDiskSize(), 0);
    EXPECT_EQ(info->getThreadMmount(), 0);
    EXPECT_DOUBLE_EQ(info->getDpi(), 1.0);
}

// The name is kept in an object that outlives the test, so no earlier test in the same process may
// fill it; otherwise the first expectation fails.
TEST(ZvSystemInfoTest, SystemNameIsCachedOnceKnownAndAskedAgainWhileEmpty) {
    FixtureRoot fixture;
    ZvSystemInfo* info = ZvSystemInfo::instance();
    EXPECT_EQ(info->getSystemName(), "");  // nothing to read yet
    fixture.dir.write("sys/class/dmi/id/product_name", "Model 1\n");
    EXPECT_EQ(info->getSystemName(), "Model 1");
    fixture.dir.write("sys/class/dmi/id/product_name", "Model 2\n");
    EXPECT_EQ(info->getSystemName(), "Model 1");  // kept once filled
}

// No fixture is active here, so the shared reader looks at "/" and the test needs a readable
// /proc.
TEST(ZvSystemInfoTest, ReadsThisMachine) {
    ZvSystemInfo* info = ZvSystemInfo::instance();
    EXPECT_GT(info->getMemTotal(), 0u);
    EXPECT_GT(info->getMemMb(), 0u);
    EXPECT_GT(info->getCurrentMaxMemMb(), 0u);
    const double machine = info->getCpuUsage();
    EXPECT_GE(machine, 0.0);
    EXPECT_LE(machine, 100.0);
    // No upper limit is checked, since a process that keeps several cores busy exceeds 100.
    EXPECT_GE(info->getCurrentCpu(), 0.0);
}
