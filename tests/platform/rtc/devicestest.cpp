// Device lists, volumes, switches, version and the call journal of the engine.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "enginetestsupport.h"

namespace rtctest {
namespace {

using avetest::DeviceKind;

// Equality takes both name and id, so comparing two lists also notices a changed id or a changed
// order.
struct Device {
    std::string name;
    std::string id;
    bool operator==(const Device& other) const { return name == other.name && id == other.id; }
};

// The count starts at -1, so if the call fails without writing it the loop is skipped and the list
// is empty. The checks are EXPECT because ASSERT returns without a value and can't be used in a
// function that returns one.
std::vector<Device> recordingDevices() {
    int n = -1;
    EXPECT_EQ(AveGetNumOfRecordingDevices(&n), 0);
    std::vector<Device> out;
    for (int i = 0; i < n; ++i) {
        // Cleared on every pass, so a failed call gives empty strings and not the text of the
        // device before. The call is given no buffer sizes, unlike the one for cameras.
        char name[128] = {}, id[128] = {};
        EXPECT_EQ(AveGetRecordingDeviceName(i, name, id), 0) << i;
        out.push_back({name, id});
    }
    return out;
}

std::vector<Device> playoutDevices() {
    int n = -1;
    EXPECT_EQ(AveGetNumOfPlayoutDevices(&n), 0);
    std::vector<Device> out;
    for (int i = 0; i < n; ++i) {
        char name[128] = {}, id[128] = {};
        EXPECT_EQ(AveGetPlayoutDeviceName(i, name, id), 0) << i;
        out.push_back({name, id});
    }
    return out;
}

std::vector<Device> captureDevices() {
    // Here the count is the return value itself, and a negative one is an error that also keeps
    // the loop from running.
    int n = AveNumberOfCaptureDevices();
    EXPECT_GE(n, 0);
    std::vector<Device> out;
    for (int i = 0; i < n; ++i) {
        char name[256] = {}, id[256] = {};
        EXPECT_EQ(AveGetCaptureDevice(i, name, 256, id, 256), 0) << i;
        out.push_back({name, id});
    }
    return out;
}

// The set folds equal ids together: ids a, b, a leave 2 entries against 3 devices. An empty list
// passes, which tests on real hardware need.
void expectUniqueIds(const std::vector<Device>& devices) {
    std::set<std::string> ids;
    for (auto& device : devices) {
        EXPECT_FALSE(device.id.empty());
        EXPECT_FALSE(device.name.empty());
        ids.insert(device.id);
    }
    EXPECT_EQ(ids.size(), devices.size());
}

using DevicesTest = EngineTest;

TEST_F(DevicesTest, TheCallJournalRecordsOnlyWhenTheTestControlAsks) {
    avetest::recordJournal(false);
    // Measured as a difference, since the journal may already hold entries from before recording
    // was turned off.
    const size_t before = avetest::journal().size();
    AveSetTraceFilter(3);
    EXPECT_EQ(avetest::journal().size(), before);
    avetest::recordJournal(true);
    AveSetTraceFilter(4);
    // The size is asserted first because front() on an empty list is undefined. The argument 4
    // tells this call from the unrecorded one with 3.
    ASSERT_EQ(avetest::journalOf("AveSetTraceFilter").size(), 1u);
    EXPECT_EQ(avetest::journalOf("AveSetTraceFilter").front().text(), "AveSetTraceFilter(4)");
}

TEST_F(DevicesTest, ListsHaveTheSyntheticDevicesWithStableUniqueIds) {
    avetest::setSyntheticDeviceCount(2, 2);
    auto mics = recordingDevices();
    auto speakers = playoutDevices();
    auto cameras = captureDevices();
    ASSERT_EQ(mics.size(), 2u);
    ASSERT_EQ(speakers.size(), 1u);
    ASSERT_EQ(cameras.size(), 2u);
    expectUniqueIds(mics);
    expectUniqueIds(speakers);
    expectUniqueIds(cameras);
    // Devices are chosen by index, so a second listing has to give the same order as well as the
    // same ids.
    EXPECT_EQ(recordingDevices(), mics);
    EXPECT_EQ(playoutDevices(), speakers);
    EXPECT_EQ(captureDevices(), cameras);
}

TEST_F(DevicesTest, RealDevicesComeFirstAndKeepTheirIds) {
    // Whatever this machine has (often nothing): two enumerations agree, ids stay unique.
    avetest::setRealDevicesListed(true);
    auto first = captureDevices();
    EXPECT_EQ(captureDevices(), first);
    expectUniqueIds(first);
    auto mics = recordingDevices();
    EXPECT_EQ(recordingDevices(), mics);
    expectUniqueIds(mics);
}

// Listing again and again (a stuck microphone is reset every few seconds) costs no descriptors: the
// monitor's list is kept, and a provider that could not start (PulseAudio with no sound server) is
// not probed again, which left a connection behind each time.
TEST_F(DevicesTest, ListingAgainKeepsNoDescriptors) {
    avetest::setRealDevicesListed(true);
    // Listed once before the baseline, so that descriptors opened the first time and then kept
    // don't count as growth.
    recordingDevices();
    // Each entry of /proc/self/fd is one open descriptor of this process. The iterator's own
    // descriptor is in both counts and cancels out.
    const auto openDescriptors = [] {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.exists() ? 1 : 0;
        return count;
    };
    const size_t before = openDescriptors();
    for (int i = 0; i < 50; ++i) {
        recordingDevices();
        playoutDevices();
    }
    // Losing a single descriptor per round would add 50, far above the allowance of 5.
    EXPECT_LE(openDescriptors(), before + 5);
}

TEST_F(DevicesTest, OutOfRangeAndNullArgumentsAreRefused) {
    char name[128], id[128];
    EXPECT_LT(AveGetRecordingDeviceName(-1, name, id), 0);
    EXPECT_LT(AveGetRecordingDeviceName(99, name, id), 0);
    // With a single speaker, index 1 is the first one past the end.
    EXPECT_LT(AveGetPlayoutDeviceName(1, name, id), 0);
    EXPECT_LT(AveGetCaptureDevice(5, name, 128, id, 128), 0);
    EXPECT_LT(AveGetRecordingDeviceName(0, nullptr, id), 0);
    EXPECT_LT(AveGetNumOfRecordingDevices(nullptr), 0);
    EXPECT_LT(AveSetRecordingDevice(7, 2), 0);
    EXPECT_LT(AveSetPlayoutDevice(-1), 0);
    // Valid indexes are accepted by the same setters, so the refusals above come from the
    // arguments.
    EXPECT_EQ(AveSetRecordingDevice(0, 2), 0);
    EXPECT_EQ(AveSetPlayoutDevice(0), 0);
}

TEST_F(DevicesTest, LongNamesAreCutToTheCallersBuffer) {
    char name[8], id[8];
    ASSERT_EQ(AveGetCaptureDevice(0, name, sizeof name, id, sizeof id), 0);
    // Eight bytes hold seven characters and the terminator. Exactly 7 also requires the device's
    // name and id to be at least that long.
    EXPECT_EQ(std::string(name).size(), 7u);
    EXPECT_EQ(std::string(id).size(), 7u);
}

TEST_F(DevicesTest, FailingEnumerationGivesANegativeResult) {
    struct Case {
        DeviceKind kind;
        int result;
    };
    // Each kind gets a different code, so an answer taken from the wrong kind would show.
    for (auto c : {Case{DeviceKind::Recording, -5}, Case{DeviceKind::Playout, -3}, Case{DeviceKind::Capture, -1}}) {
        avetest::failDeviceEnumeration(c.kind, c.result);
        // A marker value: a failing count call must report through its result and leave the
        // caller's variable alone.
        int n = 42;
        switch (c.kind) {
            case DeviceKind::Recording:
                EXPECT_EQ(AveGetNumOfRecordingDevices(&n), c.result);
                break;
            case DeviceKind::Playout:
                EXPECT_EQ(AveGetNumOfPlayoutDevices(&n), c.result);
                break;
            case DeviceKind::Capture:
                EXPECT_EQ(AveNumberOfCaptureDevices(), c.result);
                break;
        }
        EXPECT_EQ(n, 42) << "the count stays untouched";
        // Result 0 takes the failure back before the next kind is tried.
        avetest::failDeviceEnumeration(c.kind, 0);
    }
}

TEST_F(DevicesTest, AnErrorCountPromisesDevicesWhoseNamesFail) {
    // Only the reported count is raised, not the list behind it. Index 0 still has a name while
    // index 2, inside the promised 3, has none, so callers must check each name call even below
    // the count.
    avetest::setReportedDeviceCount(DeviceKind::Recording, 3);
    int n = 0;
    ASSERT_EQ(AveGetNumOfRecordingDevices(&n), 0);
    EXPECT_EQ(n, 3);
    char name[128], id[128];
    EXPECT_EQ(AveGetRecordingDeviceName(0, name, id), 0);
    EXPECT_LT(AveGetRecordingDeviceName(2, name, id), 0);
}

TEST_F(DevicesTest, VolumesRoundTripOverTheWholeRange) {
    for (unsigned v : {0u, 1u, 100u, 127u, 254u, 255u}) {
        // 999 lies outside 0 to 255, so a microphone read that writes nothing can't pass.
        unsigned got = 999;
        ASSERT_EQ(AveSetMicVolume(v), 0);
        ASSERT_EQ(AveGetMicVolume(&got), 0);
        EXPECT_EQ(got, v);
        ASSERT_EQ(AveSetSpeakerVolume(v), 0);
        ASSERT_EQ(AveGetSpeakerVolume(&got), 0);
        EXPECT_EQ(got, v);
    }
    unsigned got = 0;
    // Too large a volume is refused, not cut down to 255. The 255 read back below is the value
    // left by the last round of the loop.
    EXPECT_LT(AveSetMicVolume(256), 0);
    EXPECT_LT(AveSetSpeakerVolume(1000), 0);
    EXPECT_EQ(AveGetMicVolume(&got), 0);
    EXPECT_EQ(got, 255u);
    EXPECT_LT(AveGetMicVolume(nullptr), 0);
}

TEST_F(DevicesTest, StartingMicrophoneVolumeIsSetByTheTestControl) {
    // The starting volume counts only until a caller sets one: it reads 0 here, then 100 after the
    // set, and a later starting value of 3 changes nothing.
    avetest::setStartingMicVolume(0);
    unsigned got = 99;
    ASSERT_EQ(AveGetMicVolume(&got), 0);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(AveSetMicVolume(100), 0);
    avetest::setStartingMicVolume(3);  // a volume set by the caller wins
    ASSERT_EQ(AveGetMicVolume(&got), 0);
    EXPECT_EQ(got, 100u);
}

TEST_F(DevicesTest, ProcessingSwitchesActOrAnswerNotImplemented) {
    // Both need webrtcdsp (gstreamer1.0-plugins-bad): without it both answer that they are missing.
    const int agc = AveSetAgcStatus(true);
    EXPECT_TRUE(agc == 0 || agc == AVE_ERR_NOT_IMPLEMENTED) << agc;
    // Both switches depend on the same plugin, so they have to agree, whichever answer the machine
    // gives. Switching off has to work even without it.
    EXPECT_EQ(AveSetNsStatus(true), agc);
    EXPECT_EQ(AveSetAgcStatus(false), 0);
    EXPECT_EQ(AveSetNsStatus(false), 0);
    // No echo probe on the speaker paths: on is refused, off is what the engine does.
    EXPECT_EQ(AveSetEcStatus(true), AVE_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(AveSetEcStatus(false), 0);
    // Sound card capture is not built, so neither is choosing its card (an unknown one stays a bad argument).
    EXPECT_EQ(AveSetSoundCardDevice(0), AVE_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(AveSetSoundCardDevice(9), AVE_ERR_ARGUMENT);
    EXPECT_EQ(AveSetAudioDigitalAgc(1.5f), 0);
    EXPECT_LT(AveSetAudioDigitalAgc(-1.0f), 0);
    EXPECT_EQ(AveSetMixVolumeScaling(0.5f), 0);
    EXPECT_EQ(AveExternalMeidaAudioInput(true), 0);
}

// The process's synthetic-device settings, put back when the test ends.
class SyntheticEnvironment {
public:
    // The constructor, and the test that uses this class, walk this list to clear the environment.
    // A variable missing from it would leak in from the shell that runs the tests.
    static constexpr const char* kVariables[] = {"ZV_RTC_SYNTHETIC_DEVICES", "ZV_RTC_SYNTHETIC_CAMERAS",
                                                 "ZV_RTC_SYNTHETIC_MICROPHONES", "ZV_RTC_SYNTHETIC_SPEAKERS"};
    SyntheticEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // The value is copied at once, because the pointer from getenv may not survive the
            // unsetenv that follows. An unset variable is kept apart from an empty one, so each
            // can be restored as it was.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~SyntheticEnvironment() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        // Last, because the reset reads the environment again and must see the restored values.
        avetest::reset();
    }

private:
    // The names point at the string literals in kVariables, which live as long as the program. The
    // values are copies.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(DevicesTest, SyntheticDevicesAreListedOnlyWhenTheEnvironmentAsks) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> variables;
        size_t cameras, microphones, speakers;
    };
    // The general variable sets all kinds and a specific one overrides it: "2" with microphones
    // "0" gives 2 cameras, no microphone and 1 speaker. The speaker count stays at 1 even when two
    // devices are asked for.
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{{"ZV_RTC_SYNTHETIC_DEVICES", "0"}}, 0, 0, 0},
        {{{"ZV_RTC_SYNTHETIC_DEVICES", "1"}}, 1, 1, 1},
        {{{"ZV_RTC_SYNTHETIC_CAMERAS", "2"}}, 2, 0, 0},
        {{{"ZV_RTC_SYNTHETIC_SPEAKERS", "1"}}, 0, 0, 1},
        {{{"ZV_RTC_SYNTHETIC_DEVICES", "2"}, {"ZV_RTC_SYNTHETIC_MICROPHONES", "0"}}, 2, 0, 1},
    };
    SyntheticEnvironment environment;
    for (const Case& c : cases) {
        // Without this, variables of an earlier case would stay set: the two cameras of the fourth
        // case would turn up in the fifth.
        for (const char* name : SyntheticEnvironment::kVariables) unsetenv(name);
        std::string label;
        for (auto& [name, value] : c.variables) {
            setenv(name, value, 1);
            label += std::string(name) + "=" + value + " ";
        }
        avetest::reset();  // reads the environment again, as a new process would
        // Set after the reset, since the last part of this test counts on a bare reset to list
        // real devices again.
        avetest::setRealDevicesListed(false);
        EXPECT_EQ(captureDevices().size(), c.cameras) << label;
        EXPECT_EQ(recordingDevices().size(), c.microphones) << label;
        EXPECT_EQ(playoutDevices().size(), c.speakers) << label;
    }
    // Real devices alone (whatever this machine has) never include a synthetic one.
    for (const char* name : SyntheticEnvironment::kVariables) unsetenv(name);
    avetest::reset();
    // rfind with position 0 tests only the start of the id, so it returns 0 just for ids that
    // begin with "zv-". On a machine without devices the lists are empty and the check passes.
    for (const auto& list : {captureDevices(), recordingDevices(), playoutDevices()})
        for (const auto& device : list) EXPECT_NE(device.id.rfind("zv-", 0), 0u) << device.id;
}

TEST_F(DevicesTest, VersionTextFitsThirtyTwoBytes) {
    char buffer[32];
    // Filled with non-zero bytes, so the terminator has to come from the call. The call gets no
    // size, which makes 32 bytes with the terminator a fixed limit.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(AveGetSDKVersion(buffer), 0);
    std::string version(buffer);
    EXPECT_LT(version.size(), 32u);
    EXPECT_NE(version.find("zvrtc"), std::string::npos);
    EXPECT_LT(AveGetSDKVersion(nullptr), 0);
}

TEST_F(DevicesTest, JournalRecordsNameArgumentsAndThread) {
    // Nothing here turns recording on, so the test relies on it being on already. Clearing makes
    // the count of exactly two entries meaningful.
    avetest::clearJournal();
    AveSetUserId("zuva 7 5");
    std::thread other([] { AveSetMicVolume(33); });
    // Joined before the journal is read, so the second entry is complete and the order of the two
    // is certain.
    other.join();
    auto entries = avetest::journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text(), "AveSetUserId(zuva 7 5)");
    EXPECT_EQ(entries[0].thread, std::this_thread::get_id());
    EXPECT_EQ(entries[1].text(), "AveSetMicVolume(33)");
    EXPECT_NE(entries[1].thread, std::this_thread::get_id());
    EXPECT_EQ(avetest::journalOf("AveSetMicVolume").size(), 1u);
}

// Print is called on an engine thread while the test reads, so both sides take the mutex for the
// lines and the thread ids. The text is copied using its given length, not a terminator.
class TraceRecorder : public AveTraceCallback {
public:
    void Print(int level, const char* text, int length) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(level, std::string(text, length));
        threads.insert(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> lines;
    std::set<std::thread::id> threads;
};

TEST_F(DevicesTest, TraceLinesReachTheCallbackAtTheFilterLevelOnAnEngineThread) {
    static TraceRecorder recorder;  // the engine keeps the pointer; outlive every line
    ASSERT_EQ(AveSetTraceCallback(&recorder), 0);
    ASSERT_EQ(AveSetTraceFilter(AVE_TRACE_INFO), 0);
    AveSetAgcStatus(true);
    // The line arrives from another thread some time after the call returns, so the test polls and
    // takes the lock anew for each look.
    ASSERT_TRUE(zvtest::waitFor([&] {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        for (auto& line : recorder.lines)
            if (line.second.find("automatic gain control on") != std::string::npos) return true;
        return false;
    }));
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        // Zero hits for the test's own thread means that no line was delivered from inside the
        // calling function.
        EXPECT_EQ(recorder.threads.count(std::this_thread::get_id()), 0u);
        // The filter is an upper bound: lines at its level or below it get through.
        for (auto& line : recorder.lines) EXPECT_LE(line.first, AVE_TRACE_INFO);
        // Emptied so that the check further down sees only what arrives under the stricter filter.
        recorder.lines.clear();
    }
    ASSERT_EQ(AveSetTraceFilter(AVE_TRACE_ERROR), 0);
    // Switching off is the call whose line must be held back, so the filter has to be changed
    // before it.
    AveSetAgcStatus(false);
    // An event fired after the line proves the event thread passed it.
    avetest::fireObserverEvent([](AveObserver&) {});
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        EXPECT_TRUE(recorder.lines.empty());
    }
    // The recorder is taken out again so that lines from later calls don't reach it.
    AveSetTraceCallback(nullptr);
}

TEST_F(DevicesTest, FiredObserverEventsRunOnTheEngineEventThread) {
    std::thread::id seen;
    // The lambda writes a local variable that is read right afterwards without a lock, so the call
    // must return only once the event has run.
    ASSERT_TRUE(avetest::fireObserverEvent([&](AveObserver& sink) {
        seen = std::this_thread::get_id();
        sink.OnAvePublishDisconnetEvent(1, 2, 3);
    }));
    EXPECT_NE(seen, std::this_thread::get_id());
    EXPECT_EQ(observer.publishDisconnects(), 1);
    // With no sink registered there is nobody to run the event on, and firing reports false.
    AveSetSDKSink(nullptr);
    EXPECT_FALSE(avetest::fireObserverEvent([](AveObserver&) {}));
}

}  // namespace
}  // namespace rtctest
