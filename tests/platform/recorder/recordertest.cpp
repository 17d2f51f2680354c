// ZuVa_Recorder driven as the client drives it, on an Xvfb screen: its recordings read back with
// GStreamer, its replies and its test controls.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <array>
#include <cstring>
#include <memory>

#include "flvreadback.h"
#include "pulsedaemon.h"
#include "recorderpeer.h"
#include "tempdir.h"
#include "recorderlink/recorderprotocol.h"

using namespace zvrecordertest;

namespace {

struct Rgb {
    int red, green, blue;
};
constexpr Rgb kScreen{200, 40, 60};
constexpr Rgb kWindow{40, 180, 60};
constexpr Rgb kLogo{32, 64, 224};
const char kWindowTitle[] = "Zv recorder test window";

uint32_t pixel(Rgb colour) {
    return static_cast<uint32_t>(colour.red) << 16 | static_cast<uint32_t>(colour.green) << 8 |
           static_cast<uint32_t>(colour.blue);
}

// The X screen painted in one colour, and optionally one titled window in another.
class XScreen {
public:
    // A window over the whole screen gives it its colour.
    XScreen() : c_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        show(0, 0, screen_->width_in_pixels, screen_->height_in_pixels, kScreen, "");
    }
    ~XScreen() { xcb_disconnect(c_); }

    void showWindow(const char* title) { show(100, 100, 400, 300, kWindow, title); }
    // A test card: six coloured blocks, three by two, over the screen.
    void showCard() {
        for (int block = 0; block < 6; ++block)
            show(static_cast<int16_t>(cardBlock(block).x), static_cast<int16_t>(cardBlock(block).y),
                 static_cast<uint16_t>(cardBlock(block).width), static_cast<uint16_t>(cardBlock(block).height),
                 kCard[block], "");
    }
    struct Block {
        int x, y, width, height;
    };
    static Block cardBlock(int block) {
        const int width = 1280 / 3;
        return {block % 3 * width, block / 3 * 360, block % 3 == 2 ? 1280 - 2 * width : width, 360};
    }
    static constexpr Rgb kCard[6] = {{230, 30, 30}, {30, 200, 60}, {40, 60, 230},
                                     {240, 230, 40}, {40, 220, 230}, {220, 50, 220}};

private:
    void show(int16_t x, int16_t y, uint16_t width, uint16_t height, Rgb colour, const char* title) {
        const uint32_t window = xcb_generate_id(c_);
        const uint32_t values[] = {pixel(colour), 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen_->root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (*title)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(std::strlen(title)), title);
        xcb_map_window(c_, window);
        xcb_flush(c_);
    }

public:
private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
};

bool near(int value, int expected) { return std::abs(value - expected) <= 30; }

// The mean absolute difference per channel (of 255) between a 1280x720 RGB picture and the test
// card, both taken down to 320x180 (4x4 pixel means).
std::array<double, 3> differenceFromCard(const std::vector<uint8_t>& picture) {
    std::array<double, 3> sums = {0, 0, 0};
    if (picture.size() < size_t(1280) * 720 * 3) return {255, 255, 255};
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            int block = 0;
            for (int b = 0; b < 6; ++b) {
                const XScreen::Block area = XScreen::cardBlock(b);
                if (x * 4 >= area.x && x * 4 < area.x + area.width && y * 4 >= area.y && y * 4 < area.y + area.height)
                    block = b;
            }
            const Rgb want = XScreen::kCard[block];
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) sum += picture[(size_t(y * 4 + dy) * 1280 + x * 4 + dx) * 3 + channel];
                const int expected = channel == 0 ? want.red : channel == 1 ? want.green : want.blue;
                sums[channel] += std::abs(sum / 16.0 - expected);
            }
        }
    for (double& sum : sums) sum /= 320.0 * 180.0;
    return sums;
}

::testing::AssertionResult hasColour(const FlvContent& content, Rgb colour) {
    if (near(content.red, colour.red) && near(content.green, colour.green) && near(content.blue, colour.blue))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "centre " << content.red << "," << content.green << "," << content.blue;
}

// Lets the recording run for `ms` while events are handled (the recording's length, not a wait).
void record(long long ms) {
    QElapsedTimer clock;
    clock.start();
    pumpUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// Stop and quit on sockets.
void stopAndQuit(RecorderPeer& peer) {
    peer.command(recorder::stopCommand(QStringLiteral("recorde")));
    peer.command(recorder::quitCommand());
}

QProcessEnvironment environment(const std::vector<std::pair<QString, QString>>& entries) {
    QProcessEnvironment result;
    for (const auto& [name, value] : entries) result.insert(name, value);
    return result;
}

QString file(const zvtest::TempDir& folder, const char* name) { return QString::fromStdString(folder.file(name)); }

// The shared-memory segments that process `pid` made and that are still in the system.
int segmentsMadeBy(pid_t pid) {
    shm_info info{};
    const int highest = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&info));
    int count = 0;
    for (int index = 0; index <= highest; ++index) {
        shmid_ds segment{};
        if (shmctl(index, SHM_STAT, &segment) != -1 && segment.shm_cpid == pid) ++count;
    }
    return count;
}

}  // namespace

// The screen with the client's two sources: H.264 1280x720 + AAC, its length, both tones, the
// picture; seeks land and the end comes; every packet taken is in the journal.
TEST(RecorderRecording, ScreenWithBothTonesPlaysAndSeeks) {
    XScreen screen;
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start(10000, environment({{"ZUVA_RECORDER_TEST_JOURNAL", file(folder, "journal")}})));
    ASSERT_TRUE(peer.waitListening());
    ZvShareWirteThread writer;
    ASSERT_TRUE(startWriter(writer, peer.shareKey()));
    const QString path = file(folder, "screen.flv");
    QElapsedTimer sinceStart;
    sinceStart.start();
    peer.command(recordStart(path, peer.shareKey(), 0));
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    QElapsedTimer length;
    length.start();
    {
        ToneFeeder tones(writer, {{"localeAudio", 440}, {"remoteAudio", 1000}});
        record(2500);
    }
    // The stop on a socket and through the channel; the quit once the channel's copy was taken (the
    // client pauses between the two).
    const QJsonObject stop = recorder::stopCommand(QStringLiteral("recorde"));
    peer.command(stop);
    writer.pushData(recorder::RecorderPacket::command(QStringLiteral("action"), recorder::compact(stop)));
    const double recorded = length.elapsed() / 1000.0;
    QFile journal(file(folder, "journal"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    QByteArray lines;
    EXPECT_TRUE(pumpUntil(
        [&] {
            lines += journal.readAll();
            return lines.contains(R"("name":"action")");
        },
        10000));
    peer.command(recorder::quitCommand());
    ASSERT_TRUE(peer.waitExit(30000)) << peer.log().toStdString();
    EXPECT_EQ(peer.exitCode(), 0) << peer.log().toStdString();
    const double lifetime = sinceStart.elapsed() / 1000.0;
    lines += journal.readAll();

    const FlvContent content = readFlv(path.toStdString());
    ASSERT_EQ(content.error, "");
    EXPECT_EQ(content.width, 1280);
    EXPECT_EQ(content.height, 720);
    // The output runs before "success" comes and until some time after the stop is sent; on a loaded
    // machine either message may be late, so the length is bounded by both ends rather than matched.
    EXPECT_NEAR(content.durationSec, content.lastVideoSec, 0.5);
    EXPECT_GE(content.lastVideoSec, recorded - 0.5);
    EXPECT_LE(content.lastVideoSec, lifetime + 0.5);
    const double quiet = toneLevel(content.sound, 700);
    EXPECT_GT(toneLevel(content.sound, 440), 20 * quiet + 1e-4);
    EXPECT_GT(toneLevel(content.sound, 1000), 20 * quiet + 1e-4);
    EXPECT_TRUE(hasColour(content, kScreen));
    for (double fraction : {0.25, 0.5, 0.75}) EXPECT_EQ(seekAndPlayToEnd(path.toStdString(), fraction), "") << fraction;

    QMap<QString, int> blocks, ends;
    bool stopTaken = false;
    for (const QByteArray& line : lines.split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString name = entry.value("name").toString();
        if (name == QLatin1String("action")) {
            stopTaken =
                stopTaken || entry.value("payload").toString() ==
                                 QString::fromUtf8(recorder::compact(recorder::stopCommand(QStringLiteral("recorde"))));
        } else if (!name.isEmpty()) {
            (entry.value("size").toInt() == 0 ? ends : blocks)[name]++;
            if (entry.value("size").toInt() > 0) {
                EXPECT_EQ(entry.value("rate").toInt(), 48000);
                EXPECT_EQ(entry.value("channels").toInt(), 2);
                EXPECT_EQ(entry.value("bytesPerChannel").toInt(), 960);
            }
        }
    }
    EXPECT_GT(blocks.value("localeAudio"), 100);
    EXPECT_GT(blocks.value("remoteAudio"), 100);
    EXPECT_EQ(ends.value("localeAudio"), 1);
    EXPECT_EQ(ends.value("remoteAudio"), 1);
    EXPECT_TRUE(stopTaken);
}

// A window is found by its title and recorded alone, the logo in the top right corner; a title no
// window has is an error.
// A recording of the screen shows what the screen shows: a test card within 12 of 255 mean difference
// per channel at 320x180.
TEST(RecorderRecording, ScreenRecordingMatchesTheTestCard) {
    XScreen screen;
    screen.showCard();
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(peer.waitListening());
    ZvShareWirteThread writer;
    ASSERT_TRUE(startWriter(writer, peer.shareKey()));
    const QString path = file(folder, "card.flv");
    peer.command(recordStart(path, peer.shareKey(), 0));
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    record(2000);
    stopAndQuit(peer);
    ASSERT_TRUE(peer.waitExit(30000)) << peer.log().toStdString();
    const FlvContent content = readFlv(path.toStdString());
    ASSERT_EQ(content.error, "");
    ASSERT_EQ(content.width, 1280);
    const std::array<double, 3> difference = differenceFromCard(content.picture);
    for (double channel : difference)
        EXPECT_LT(channel, 12) << difference[0] << " " << difference[1] << " " << difference[2];
}

TEST(RecorderRecording, WindowByTitle) {
    XScreen screen;
    screen.showWindow(kWindowTitle);
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(peer.waitListening());
    peer.command(recordStart(file(folder, "none.flv"), peer.shareKey(), -1, QStringLiteral("no such window")));
    QJsonObject error;
    ASSERT_TRUE(peer.waitReply("error", "recorde", 30000, &error)) << peer.log().toStdString();
    EXPECT_TRUE(error.value("msg").toString().contains("no such window"));

    folder.write("app/config/readme", "the logo's folder");
    ASSERT_TRUE(writePng(folder.file("app/config/ovlogo.png"), 100, 60, 0xff2040e0));
    const QString path = file(folder, "window.flv");
    peer.command(recordStart(path, peer.shareKey(), -1, QString::fromUtf8(kWindowTitle), file(folder, "app")));
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    record(1500);
    stopAndQuit(peer);
    ASSERT_TRUE(peer.waitExit(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.log().toStdString();
    const FlvContent content = readFlv(path.toStdString());
    ASSERT_EQ(content.error, "");
    EXPECT_TRUE(hasColour(content, kWindow));
    // The logo's top right corner sits 16 pixels in from the frame's.
    EXPECT_TRUE(hasColour(readFlv(path.toStdString(), 1.0, 1280 - 16 - 50, 16 + 30), kLogo));
}

// A change to a window by its title while the screen is recorded: the later pictures show the
// window alone.
TEST(RecorderRecording, ChangeFromScreenToWindow) {
    XScreen screen;
    screen.showWindow(kWindowTitle);
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(peer.waitListening());
    const QString path = file(folder, "change.flv");
    peer.command(recordStart(path, peer.shareKey(), 0));
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    record(1200);
    peer.command(recorder::gameChangeCommand(QString::fromUtf8(kWindowTitle)));
    // The change has no reply: the recorder finds the window and starts its capture meanwhile, which
    // took more than a second on a loaded machine.
    record(3000);
    stopAndQuit(peer);
    ASSERT_TRUE(peer.waitExit(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.log().toStdString();
    const FlvContent before = readFlv(path.toStdString(), 0.5);
    ASSERT_EQ(before.error, "");
    EXPECT_TRUE(hasColour(before, kScreen));
    const FlvContent after = readFlv(path.toStdString(), before.lastVideoSec - 0.3);
    EXPECT_TRUE(hasColour(after, kWindow));
}

// The start's offsets crop the screen to the window; a "moveMain" packet takes the crop away.
TEST(RecorderRecording, OffsetsCropAndMovePacketsChangeThem) {
    XScreen screen;
    screen.showWindow(kWindowTitle);  // at 100,100, 400x300 on 1280x720
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(peer.waitListening());
    ZvShareWirteThread writer;
    ASSERT_TRUE(startWriter(writer, peer.shareKey()));
    const QString path = file(folder, "crop.flv");
    QJsonObject start = recordStart(path, peer.shareKey(), 0);
    start.insert("offsetLeft", 100);
    start.insert("offsetTop", 100);
    start.insert("offsetRight", 1280 - 500);
    start.insert("offsetBottom", 720 - 400);
    peer.command(start);
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    record(1200);
    writer.pushData(recorder::RecorderPacket::command(QStringLiteral("moveMain"),
                                                      recorder::compact(recorder::moveCommand(0, 0, 0, 0, true))));
    record(1200);
    stopAndQuit(peer);
    ASSERT_TRUE(peer.waitExit(30000));
    const FlvContent before = readFlv(path.toStdString(), 0.5);
    ASSERT_EQ(before.error, "");
    EXPECT_TRUE(hasColour(before, kWindow));
    const FlvContent after = readFlv(path.toStdString(), before.lastVideoSec - 0.3);
    EXPECT_TRUE(hasColour(after, kScreen));
}

// What the default speaker of the sound server plays is in the recording.
TEST(RecorderRecording, SpeakerToneOfPrivatePulseAudio) {
    zvtest::PulseDaemon pulse;
    if (!pulse.ok()) GTEST_SKIP() << pulse.error();
    XScreen screen;
    zvtest::TempDir folder;
    RecorderPeer peer;
    const QString server = QString::fromStdString(pulse.server());
    ASSERT_TRUE(peer.start(10000, environment({{"PULSE_SERVER", server}})));
    ASSERT_TRUE(peer.waitListening());
    gst_init(nullptr, nullptr);
    const std::string description =
        "audiotestsrc is-live=true freq=660 volume=0.5 ! audioconvert ! pulsesink server=\"" + pulse.server() +
        "\" device=zvtest";
    GstElement* tone = gst_parse_launch(description.c_str(), nullptr);
    ASSERT_NE(tone, nullptr);
    gst_element_set_state(tone, GST_STATE_PLAYING);
    const QString path = file(folder, "speaker.flv");
    peer.command(recordStart(path, peer.shareKey(), 0));
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    // The tone plays into the sink and the recorder takes its monitor.
    auto streams = [&](const char* kind) {
        std::string listing;
        pulse.pactl({"list", "short", kind}, listing);
        return !listing.empty();
    };
    EXPECT_TRUE(pumpUntil([&] { return streams("sink-inputs") && streams("source-outputs"); }, 10000));
    // The engine's capture of the speaker takes about a second to deliver (the same with its own
    // PulseAudio source): record well past it.
    record(3000);
    gst_element_set_state(tone, GST_STATE_NULL);
    gst_object_unref(tone);
    stopAndQuit(peer);
    ASSERT_TRUE(peer.waitExit(30000));
    const FlvContent content = readFlv(path.toStdString());
    ASSERT_EQ(content.error, "");
    EXPECT_GT(toneLevel(content.sound, 660), 20 * toneLevel(content.sound, 500) + 1e-4);
}

// Streaming is not offered: its start gets an error of type "stream"; the stream's secrets never
// reach the recorder's log.
TEST(RecorderControl, StreamStartIsAnsweredWithItsError) {
    RecorderPeer peer;
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(peer.waitListening());
    QJsonObject stream = recorder::streamStartCommand(
        recorder::StartSettings(), QStringLiteral("rtmp://127.0.0.1/live"), QStringLiteral("stream-key-7f3a"), true,
        QStringLiteral("teacher"), QStringLiteral("pw-9c21"));
    stream.insert("shareKey", peer.shareKey());
    peer.command(stream);
    QJsonObject error;
    ASSERT_TRUE(peer.waitReply("error", "stream", 30000, &error));
    EXPECT_FALSE(error.value("msg").toString().isEmpty());
    peer.command(recorder::quitCommand());
    ASSERT_TRUE(peer.waitExit(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.log().toStdString();
    EXPECT_TRUE(peer.log().contains("\"passwd\""));
    EXPECT_FALSE(peer.log().contains("pw-9c21"));
    EXPECT_FALSE(peer.log().contains("stream-key-7f3a"));
}

// "alive" comes at the given period while a recording runs, and stops with it.
TEST(RecorderControl, AliveWhileRecording) {
    XScreen screen;
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start(100));
    ASSERT_TRUE(peer.waitListening());
    peer.command(recordStart(file(folder, "alive.flv"), peer.shareKey(), 0));
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    auto alive = [&] {
        int count = 0;
        for (const QJsonObject& reply : peer.replies()) count += reply.value("action").toString() == "alive";
        return count;
    };
    EXPECT_TRUE(pumpUntil([&] { return alive() >= 3; }, 10000));
    stopAndQuit(peer);
    ASSERT_TRUE(peer.waitExit(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.log().toStdString();
}

// The test controls of the environment, each with a recording start.
struct ControlCase {
    const char* name;
    std::vector<std::pair<QString, QString>> environment;
    std::function<void(RecorderPeer&, const QString& path)> check;
};

const ControlCase kControlCases[] = {
    {"ErrorReply",
     {{"ZUVA_RECORDER_TEST_REPLY", "error"}},
     [](RecorderPeer& peer, const QString&) {
         QJsonObject error;
         ASSERT_TRUE(peer.waitReply("error", "recorde", 30000, &error));
         EXPECT_EQ(error.value("msg").toString(), "test error");
     }},
    {"DelayedReplies",
     {{"ZUVA_RECORDER_TEST_REPLY", "delay:800"}},
     [](RecorderPeer& peer, const QString&) {
         QElapsedTimer clock;
         clock.start();
         ASSERT_TRUE(pumpUntil([&] { return peer.log().contains("recording to"); }, 30000));
         ASSERT_TRUE(peer.waitReply("success", "recorde", 30000));
         EXPECT_GE(clock.elapsed(), 700);
     }},
    {"NoReplies",
     {{"ZUVA_RECORDER_TEST_REPLY", "none"}},
     [](RecorderPeer& peer, const QString&) {
         ASSERT_TRUE(pumpUntil([&] { return peer.log().contains("reply withheld"); }, 30000));
         EXPECT_TRUE(peer.replies().isEmpty());
     }},
    {"NoHeartbeat",
     {{"ZUVA_RECORDER_TEST_NO_HEARTBEAT", "1"}},
     [](RecorderPeer& peer, const QString&) {
         ASSERT_TRUE(peer.waitReply("success", "recorde", 30000));
         record(600);  // six periods of "alive" pass without one
         EXPECT_FALSE(peer.waitReply("alive", "", 0));
     }},
    {"ExitCode",
     {{"ZUVA_RECORDER_TEST_EXIT", "3"}},
     [](RecorderPeer& peer, const QString&) {
         ASSERT_TRUE(peer.waitReply("success", "recorde", 30000));
         ASSERT_TRUE(peer.waitExit(30000));
         EXPECT_EQ(peer.exitCode(), 3) << peer.log().toStdString();
     }},
    {"NoFile",
     {{"ZUVA_RECORDER_TEST_NO_FILE", "1"}},
     [](RecorderPeer& peer, const QString& path) {
         ASSERT_TRUE(peer.waitReply("success", "recorde", 30000));
         stopAndQuit(peer);
         ASSERT_TRUE(peer.waitExit(30000));
         EXPECT_EQ(peer.exitCode(), 0) << peer.log().toStdString();
         EXPECT_FALSE(QFileInfo::exists(path));
     }},
};

class RecorderTestControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(RecorderTestControl, Applies) {
    XScreen screen;
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start(100, environment(GetParam().environment)));
    ASSERT_TRUE(peer.waitListening());
    const QString path = file(folder, "controls.flv");
    peer.command(recordStart(path, peer.shareKey(), 0));
    GetParam().check(peer, path);
}

INSTANTIATE_TEST_SUITE_P(Controls, RecorderTestControl, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

// With "no listen" nobody takes commands.
TEST(RecorderControl, NoListenControl) {
    RecorderPeer peer;
    ASSERT_TRUE(peer.start(10000, environment({{"ZUVA_RECORDER_TEST_NO_LISTEN", "1"}})));
    ASSERT_TRUE(pumpUntil([&] { return peer.log().contains("not listening"); }, 30000));
    EXPECT_FALSE(peer.waitListening(300));
}

// SIGTERM and the closing of standard input finish the file, with a non-zero exit; the screen
// capture's X shared memory goes with the program.
class RecorderEnding : public ::testing::TestWithParam<const char*> {};

TEST_P(RecorderEnding, FinishesTheFile) {
    XScreen screen;
    zvtest::TempDir folder;
    RecorderPeer peer;
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(peer.waitListening());
    const QString path = file(folder, "ended.flv");
    peer.command(recordStart(path, peer.shareKey(), 0));
    ASSERT_TRUE(peer.waitReply("success", "recorde", 30000)) << peer.log().toStdString();
    record(1000);
    const auto pid = static_cast<pid_t>(peer.process().processId());
    EXPECT_GT(segmentsMadeBy(pid), 0);
    if (std::strcmp(GetParam(), "Sigterm") == 0)
        ::kill(pid, SIGTERM);
    else
        peer.process().closeWriteChannel();
    ASSERT_TRUE(peer.waitExit(30000));
    EXPECT_NE(peer.exitCode(), 0);
    EXPECT_EQ(readFlv(path.toStdString()).error, "");
    EXPECT_EQ(segmentsMadeBy(pid), 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, RecorderEnding, ::testing::Values("Sigterm", "ClosedInput"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
