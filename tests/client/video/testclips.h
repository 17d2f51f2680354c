/*
 * Produces numbered clips and reads the number back from a decoded frame. picture() draws a frame,
 * and make() pushes a run of such frames through an encoding pipeline into a file. numberOf()
 * samples the same block positions after decoding, so the drawing and reading sides must change
 * together. The size, rate and block constants are shared by both sides.
 */
#pragma once

// Small clips made with GStreamer's encoders for the player tests: 320 x 180 at 10 frames a second, 4 s,
// a key frame each second, a 440 Hz tone, and each frame's number drawn as eight blocks along the top
// (white is 1, lowest bit first), so a test reads which frame shows.

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QByteArray>
#include <QString>

#include "wapper/videoframe.h"

namespace TestClips {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 10;
constexpr int kFrames = 40;
// 40 frames * 1000 / 10 gives 4000 ms, and kFrameMs below comes to 100.
constexpr int kDurationMs = kFrames * 1000 / kFps;
constexpr int kFrameMs = 1000 / kFps;
constexpr int kBlock = 32;

// Blocks are 36 pixels apart, with 4 between neighbours. Bit 0 starts at 8 and bit 7 at 260,
// ending at 292, which still fits the width of 320.
inline int blockX(int bit) { return 8 + bit * (kBlock + 4); }

// An I420 picture: 57600 luma bytes, then two quarter-size chroma planes left at the neutral 128,
// 86400 bytes together. Number 5 makes blocks 0 and 2 white. Eight bits are drawn, so 256 looks
// like 0.
inline QByteArray picture(int number) {
    const int luma = kWidth * kHeight;
    QByteArray data(luma * 3 / 2, char(128));
    std::fill(data.begin(), data.begin() + luma, char(60));
    for (int bit = 0; bit < 8; ++bit) {
        const char value = (number >> bit) & 1 ? char(235) : char(16);
        for (int y = 8; y < 8 + kBlock; ++y)
            std::fill(data.begin() + y * kWidth + blockX(bit), data.begin() + y * kWidth + blockX(bit) + kBlock, value);
    }
    return data;
}

// The number drawn on a frame; -1 for a frame of another size.
inline int numberOf(const VideoFrame& frame) {
    if (frame.width() != kWidth || frame.height() != kHeight) return -1;
    const uchar* y = frame.constBits(0);
    int number = 0;
    // Samples the centre of a block, for bit 0 the pixel at 24, 24, away from edges that encoding
    // blurs. The threshold 128 lies well between the drawn 16 and 235. Rows are stepped by
    // bytesPerLine() because they may be padded.
    for (int bit = 0; bit < 8; ++bit)
        if (y[(8 + kBlock / 2) * frame.bytesPerLine(0) + blockX(bit) + kBlock / 2] > 128) number |= 1 << bit;
    return number;
}

enum Format { Mp4, WebM, Flv };

inline const char* suffix(Format format) {
    switch (format) {
        case Mp4:
            return "mp4";
        case WebM:
            return "webm";
        default:
            return "flv";
    }
}

// Writes the clip of `frames` frames (the sound as long); an empty text when it worked, else what went
// wrong.
inline QString make(Format format, const QString& path, int frames = kFrames) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // Ten frames per key frame group make one second at this rate; the VP8 branch sets the same
    // distance.
    const QString h264 = "openh264enc gop-size=10 bitrate=400000 ! h264parse";
    // A frame lasts 4800 samples at 48 kHz. The division rounds up so that the sound is not
    // shorter than the picture: 40 frames are 192000 samples, which gives 188 buffers.
    const QString audio = QString("audiotestsrc num-buffers=%1 samplesperbuffer=1024 freq=440 volume=0.5 ! ")
                              .arg((frames * 4800 + 1023) / 1024) +
                          "audio/x-raw,rate=48000,channels=1 ! audioconvert ! ";
    QString line;
    switch (format) {
        case Mp4:
            line = h264 + " ! queue ! mp4mux name=mux ! filesink location=\"%1\" " + audio + "voaacenc ! queue ! mux.";
            break;
        case WebM:
            line =
                "vp8enc keyframe-max-dist=10 deadline=1 target-bitrate=400000 ! queue ! webmmux name=mux ! "
                "filesink location=\"%1\" " +
                audio + "opusenc ! queue ! mux.";
            break;
        case Flv:
            line = h264 + " ! queue ! flvmux name=mux ! filesink location=\"%1\" " + audio + "voaacenc ! queue ! mux.";
            break;
    }
    // The numbers are filled in before the two texts are joined, because the second text has its
    // own %1 for the path.
    line = QString("appsrc name=src format=time caps=video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1 ! ")
               .arg(kWidth)
               .arg(kHeight)
               .arg(kFps) +
           line.arg(path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.toUtf8().constData(), &error);
    // gst_parse_launch() can return a pipeline together with an error, so both are checked and
    // released.
    if (!pipeline || error) {
        const QString text = error ? QString::fromUtf8(error->message) : QString("no pipeline");
        if (error) g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return text;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < frames; ++i) {
        const QByteArray bytes = picture(i);
        // The buffer gets its own copy, since the picture's bytes go away at the end of each turn.
        // Pushing hands the buffer over to the source, so it is not released here.
        GstBuffer* buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
        // Multiplying before dividing keeps the stamps exact: frame 3 gets 300 ms.
        GST_BUFFER_PTS(buffer) = GstClockTime(i) * GST_SECOND / kFps;
        GST_BUFFER_DURATION(buffer) = GST_SECOND / kFps;
        gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    // Without the end of stream the muxer would not complete the file and the wait below would run
    // out.
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks until the end of stream or an error arrives; null after 30 s means neither came.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString result;
    if (!message) {
        result = "the encoder did not finish";
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        result = QString::fromUtf8(failure ? failure->message : "error");
        if (failure) g_error_free(failure);
    }
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer requires the null state before the last reference is dropped; it also closes the
    // file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return result;
}

}  // namespace TestClips
