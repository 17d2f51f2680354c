// Makes the demo school's cloud video and lesson recording (MP4: H.264 320 x 180 at 15 frames/s with
// a moving ball, AAC tone, 4 s) and writes it as hex into src/web/demovideo.h. Not part of the build:
// the header is committed. To make it again:
//   g++ -std=c++17 make_demo_video.cpp $(pkg-config --cflags --libs gstreamer-1.0) -o /tmp/mkdemovideo
//   /tmp/mkdemovideo ../src/web/demovideo.h   (a file: the encoder writes its own notes to stdout)
#include <gst/gst.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <header to write>\n", argv[0]);
        return 2;
    }
    const std::string path = "/tmp/orvane-demo-video.mp4";
    const std::string description =
        "videotestsrc num-buffers=60 pattern=ball ! video/x-raw,width=320,height=180,framerate=15/1,format=I420 ! "
        "openh264enc gop-size=15 bitrate=200000 ! h264parse ! queue ! mp4mux name=mux ! filesink location=" +
        path +
        " audiotestsrc num-buffers=188 samplesperbuffer=1024 freq=440 volume=0.2 ! "
        "audio/x-raw,rate=48000,channels=2 ! audioconvert ! voaacenc bitrate=48000 ! queue ! mux.";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "pipeline: %s\n", error ? error->message : "?");
        return 1;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok) {
        std::fprintf(stderr, "encoding failed\n");
        return 1;
    }
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "#pragma once\n\n// The demo school's video (MP4, H.264 320 x 180, AAC, 4 s), made by make_demo_video.cpp.\n\n");
    std::fprintf(out, "namespace orvane {\nnamespace localserver {\n\nconst char kDemoVideoHex[] =");
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 50 == 0) std::fprintf(out, "\n    \"");
        std::fprintf(out, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i % 50 == 49 || i + 1 == bytes.size()) std::fprintf(out, "\"");
    }
    std::fprintf(out, ";\n\n}  // namespace localserver\n}  // namespace orvane\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
