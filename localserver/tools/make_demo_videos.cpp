// Makes the demo school's three clips, 10 s each at 640 x 360 and 15 frames/s (a moving ball with a
// colour of its own per clip, a quiet tone), a keyframe every second, at low bitrates so the committed
// header stays small:
//   - MP4, H.264 + AAC: a cloud video (moov first, so a player starts before the whole file is read);
//   - WebM, VP8 + Opus: the other cloud video;
//   - FLV, H.264 + AAC, as the recorder writes lessons: the recorded segments.
// Each file is checked (container, codecs, 10 s, 640 x 360, one video and one audio stream) before it is
// written as hex into src/web/demovideo.h. Not part of the build: the header is committed. To make
// them again (from this folder):
//   g++ -std=c++17 make_demo_videos.cpp $(pkg-config --cflags --libs gstreamer-1.0 gstreamer-pbutils-1.0) -o /tmp/mkdv
//   /tmp/mkdv ../src/web/demovideo.h   (a file: the encoders write their own notes to stdout)
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 150;        // 10 s at 15 frames/s
constexpr int kAudioBuffers = 500;  // 10 s of 20 ms buffers at 48 kHz
constexpr int kVideoBitsPerSecond = 150000;
constexpr int kAudioBitsPerSecond = 32000;
constexpr GstClockTime kDuration = 10 * GST_SECOND;
constexpr GstClockTime kDurationSlack = 100 * GST_MSECOND;

struct Clip {
    const char* symbol;  // the array's name in the header
    const char* extension;
    const char* container;   // the start of the container's caps the discoverer reports
    const char* videoCodec;  // and of the streams' caps
    const char* audioCodec;
    const char* what;        // the header's comment
    const char* ballColour;  // ARGB
    std::string video;       // encoder ! parser, raw video in
    std::string audio;       // encoder, raw audio in
    const char* mux;
};

std::string videoSource(const Clip& clip) {
    return "videotestsrc num-buffers=" + std::to_string(kFrames) + " pattern=ball foreground-color=" + clip.ballColour +
           " ! video/x-raw,width=" + std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
           ",framerate=15/1,format=I420 ! ";
}

std::string audioSource() {
    return "audiotestsrc num-buffers=" + std::to_string(kAudioBuffers) +
           " samplesperbuffer=960 freq=440 volume=0.2 ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! ";
}

bool run(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline || error) {
        std::fprintf(stderr, "pipeline: %s\n", error ? error->message : "?");
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message && !ok) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        std::fprintf(stderr, "encoding: %s\n", failure ? failure->message : "?");
        if (failure) g_error_free(failure);
    }
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

bool startsWith(const gchar* text, const char* start) {
    return text && std::string(text).compare(0, std::string(start).size(), start) == 0;
}

// The caps of a stream as text ("" when there are none).
std::string capsOf(GList* streams) {
    if (!streams) return std::string();
    GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(streams->data));
    gchar* text = caps ? gst_caps_to_string(caps) : nullptr;
    const std::string out = text ? text : "";
    g_free(text);
    if (caps) gst_caps_unref(caps);
    return out;
}

// The written file is what the demo promises: its container and codecs, 10 s, 640 x 360, a video and
// an audio stream.
bool check(const Clip& clip, const std::string& path) {
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) return false;
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_free(uri);
    bool ok = info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
    if (ok) {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
        GstCaps* caps = top ? gst_discoverer_stream_info_get_caps(top) : nullptr;
        gchar* container = caps ? gst_caps_to_string(caps) : nullptr;
        GList* videos = gst_discoverer_info_get_video_streams(info);
        GList* audios = gst_discoverer_info_get_audio_streams(info);
        const int width = videos ? gst_discoverer_video_info_get_width(GST_DISCOVERER_VIDEO_INFO(videos->data)) : 0;
        const int height = videos ? gst_discoverer_video_info_get_height(GST_DISCOVERER_VIDEO_INFO(videos->data)) : 0;
        const std::string videoCaps = capsOf(videos), audioCaps = capsOf(audios);
        std::printf("%s: %s, %.3f s, %d x %d, %u video, %u audio stream(s)\n  %s\n  %s\n", path.c_str(),
                    container ? container : "?", static_cast<double>(duration) / GST_SECOND, width, height,
                    g_list_length(videos), g_list_length(audios), videoCaps.c_str(), audioCaps.c_str());
        ok = startsWith(container, clip.container) && startsWith(videoCaps.c_str(), clip.videoCodec) &&
             startsWith(audioCaps.c_str(), clip.audioCodec) && duration + kDurationSlack >= kDuration &&
             duration <= kDuration + kDurationSlack && width == kWidth && height == kHeight &&
             g_list_length(videos) == 1 && g_list_length(audios) == 1;
        gst_discoverer_stream_info_list_free(videos);
        gst_discoverer_stream_info_list_free(audios);
        g_free(container);
        if (caps) gst_caps_unref(caps);
        if (top) gst_discoverer_stream_info_unref(top);
    } else {
        std::fprintf(stderr, "%s: not readable: %s\n", path.c_str(), error ? error->message : "?");
    }
    if (error) g_error_free(error);
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return ok;
}

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeHex(FILE* out, const char* symbol, const std::string& bytes) {
    std::fprintf(out, "const char %s[] =", symbol);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 60 == 0) std::fprintf(out, "\n    \"");
        std::fprintf(out, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i % 60 == 59 || i + 1 == bytes.size()) std::fprintf(out, "\"");
    }
    std::fprintf(out, ";\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <header to write>\n", argv[0]);
        return 2;
    }
    const std::string h264 =
        "openh264enc gop-size=15 rate-control=bitrate bitrate=" + std::to_string(kVideoBitsPerSecond) +
        " ! h264parse ! ";
    const std::string aac = "voaacenc bitrate=" + std::to_string(kAudioBitsPerSecond) + " ! aacparse ! ";
    const std::vector<Clip> clips = {
        {"kDemoVideoMp4Hex", "mp4", "video/quicktime", "video/x-h264", "audio/mpeg", "MP4, H.264 + AAC", "0xffffffff",
         h264, aac, "mp4mux faststart=true"},
        {"kDemoVideoWebmHex", "webm", "video/webm", "video/x-vp8", "audio/x-opus", "WebM, VP8 + Opus", "0xffffd040",
         "vp8enc keyframe-max-dist=15 target-bitrate=" + std::to_string(kVideoBitsPerSecond) +
             " end-usage=cbr deadline=1 cpu-used=4 ! ",
         "audioresample ! opusenc bitrate=" + std::to_string(kAudioBitsPerSecond) + " ! ", "webmmux"},
        {"kDemoVideoFlvHex", "flv", "video/x-flv", "video/x-h264", "audio/mpeg", "FLV, H.264 + AAC", "0xff60c0ff", h264,
         aac, "flvmux"},
    };

    std::vector<std::string> contents;
    for (const Clip& clip : clips) {
        const std::string path = std::string("/tmp/orvane-demo-video.") + clip.extension;
        const std::string description = videoSource(clip) + clip.video + "queue ! " + clip.mux +
                                        " name=mux ! filesink location=" + path + " " + audioSource() + clip.audio +
                                        "queue ! mux.";
        if (!run(description) || !check(clip, path)) {
            std::fprintf(stderr, "%s: failed\n", path.c_str());
            return 1;
        }
        contents.push_back(readAll(path));
        std::printf("%s: %zu bytes\n", path.c_str(), contents.back().size());
    }

    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out,
                 "#pragma once\n\n// The demo school's clips (10 s, 640 x 360, 15 frames/s), made by "
                 "localserver/tools/make_demo_videos.cpp.\n\n");
    std::fprintf(out, "namespace orvane {\nnamespace localserver {\n\n");
    for (size_t i = 0; i < clips.size(); ++i) {
        std::fprintf(out, "// %s, %zu bytes.\n", clips[i].what, contents[i].size());
        writeHex(out, clips[i].symbol, contents[i]);
    }
    std::fprintf(out, "}  // namespace localserver\n}  // namespace orvane\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
