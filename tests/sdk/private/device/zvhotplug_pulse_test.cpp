// The audio device watcher on a private PulseAudio daemon: a removed microphone, a changed
// default speaker, and no server at all.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Sdk/utils/zuvalog.h"
#include "httpstandin.h"
#include "private/device/pulsesystemaudio.h"
#include "private/zvhotplug.h"
#include "pulsedaemon.h"
#include "recordinghotlistener.h"
#include "tempdir.h"
#include "waitfor.h"

namespace {

using zuva::PulseSystemAudio;
using zuva::ZvHotPlug;
using zvtest::PulseDaemon;
using zvtest::RecordingHotListener;

}  // namespace

TEST(ZvHotPlugPulseTest, UnloadedMicrophoneAndNewDefaultSpeakerAreReported) {
    PulseDaemon daemon({"zvkept"});
    if (!daemon.ok()) GTEST_SKIP() << "no private PulseAudio daemon could start here: " << daemon.error();
    std::string module;
    ASSERT_EQ(daemon.pactl({"load-module", "module-null-sink", "sink_name=zvgone"}, module), 0);
    // A null sink brings a monitor source with it, and that source plays the microphone here. A
    // negative index means the daemon does not list it, so this is checked before the cast to an
    // unsigned index below.
    const long monitor = daemon.indexOf("sources", "zvgone.monitor");
    ASSERT_GE(monitor, 0);

    RecordingHotListener listener;
    auto audio = std::make_shared<PulseSystemAudio>(daemon.server());
    ZvHotPlug watcher(audio);
    watcher.setListener(&listener);
    zuva::ZvDeviceInfo chosen;
    chosen.setDeviceIndex(0);
    // The made-up engine prefix shows where the reported text comes from: the removal must be told
    // with this id, while the device id set next is what ties the entry to the daemon's source.
    chosen.setDeviceUuid("engine:zvgone.monitor");
    chosen.setDeviceId(PulseSystemAudio::idOfIndex(static_cast<uint32_t>(monitor)));
    watcher.setMicInfo(chosen);
    // Nothing may change in the daemon before the subscription stands, since PulseAudio sends no
    // events for earlier changes.
    ASSERT_TRUE(zvtest::waitFor([&] { return watcher.subscribed(); }));

    std::string ignored;
    ASSERT_EQ(daemon.pactl({"set-default-sink", "zvgone"}, ignored), 0);  // zvkept, the first, was it
    EXPECT_TRUE(listener.waitContains("default 3", zvtest::milliseconds(10000)));
    // pactl prints the new module's index and a line end; only the part before the line end is
    // passed back. Unloading comes last because it takes away the sink that was just made the
    // default.
    ASSERT_EQ(daemon.pactl({"unload-module", module.substr(0, module.find('\n'))}, ignored), 0);
    EXPECT_TRUE(listener.waitContains("audio out engine:zvgone.monitor", zvtest::milliseconds(10000)));
}

TEST(ZvHotPlugPulseTest, NoServerIsRecordedOnceAndTheWatcherGoesOn) {
    zvtest::HttpStandIn logService;
    // The suites keep the process's event log from uploading; this test reads what it records.
    zuva::ZuvaLog::getInstance()->setIsTest(false);
    zuva::ZuvaLog::getInstance()->setLogUrl(logService.pushUrl());
    zvtest::TempDir nowhere;
    RecordingHotListener listener;
    {
        // The socket path lies in a fresh directory and names no socket, so connecting fails. The
        // inner block ends the watcher before the log is read.
        ZvHotPlug watcher(std::make_shared<PulseSystemAudio>("unix:" + nowhere.file("no-server")));
        watcher.setListener(&listener);
        watcher.updateAudioStatus(ZvHotPlug::kDefaultOutputChanged, "");
        EXPECT_TRUE(listener.waitContains("default 3"));
    }
    zuva::ZuvaLog::getInstance()->uploadAllLog();
    ASSERT_TRUE(logService.waitEvents(ZvHotPlug::kListenerFailedEvent, 1));
    // A second upload brings in whatever was recorded since the first, so a repeated failure
    // record would show in the count.
    zuva::ZuvaLog::getInstance()->uploadAllLog();
    const auto records = logService.events(ZvHotPlug::kListenerFailedEvent);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].toStyledString().find(ZvHotPlug::kListenerFailedText), std::string::npos);
    zuva::ZuvaLog::getInstance()->setIsTest(true);
}
