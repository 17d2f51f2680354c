/*
 * Checks media files by running them through GStreamer: decodes an FLV file into picture, sound
 * and timing facts, measures how strong a tone is in decoded sound, tests that a player can seek
 * and reach the end, and writes solid-colour PNG files. Pipelines are followed through their bus
 * messages and appsinks with time limits, and failures come back as an error text or false. The
 * sound readFlv collects is 16 kHz mono, the rate toneLevel assumes.
 */
#include "flvreadback.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace zvrecordertest {

namespace {

// Drains the bus without waiting and returns the text of the last error found, or an empty string
// if there is none. Messages of other types met on the way are discarded, so they cannot be waited
// for afterwards.
std::string busError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    std::string text;
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        text = error ? error->message : "error";
        g_clear_error(&error);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

// Waits for one of `types`; returns it (null after `seconds`), the caller unrefs it.
GstMessage* waitMessage(GstElement* pipeline, GstMessageType types, int seconds) {
    GstBus* bus = gst_element_get_bus(pipeline);
    // Errors are added to the requested types so that a failing pipeline ends the wait at once;
    // callers must therefore check the type of the message, not just that there is one.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(seconds) * GST_SECOND,
                                                     static_cast<GstMessageType>(types | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    return message;
}

}  // namespace

// Pulls frames and sound in turn until both sinks end, an error arrives or 60 s pass. Colour and
// picture come from the frame nearest sampleSec; a negative x selects the centre pixel and ignores
// y.
FlvContent readFlv(const std::string& path, double sampleSec, int x, int y) {
    gst_init(nullptr, nullptr);
    FlvContent content;
    // The caps fix the layouts the code below relies on: RGB with 3 bytes per pixel, and 16-bit
    // mono sound. With sync=false decoding runs at full speed instead of playback speed.
    const std::string description =
        "filesrc location=\"" + path +
        "\" ! flvdemux name=d "
        "d.video ! queue ! h264parse ! video/x-h264 ! avdec_h264 ! videoconvert ! video/x-raw,format=RGB ! "
        "appsink name=v sync=false "
        "d.audio ! queue ! aacparse ! audio/mpeg,mpegversion=4 ! avdec_aac ! audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,channels=1,rate=16000 ! appsink name=a sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        content.error = error ? error->message : "no pipeline";
        g_clear_error(&error);
        return content;
    }
    GstAppSink* video = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "v"));
    GstAppSink* audio = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "a"));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool videoEnd = false, audioEnd = false;
    double bestDistance = 1e9;
    while (!(videoEnd && audioEnd) && std::chrono::steady_clock::now() < deadline) {
        const std::string failure = busError(pipeline);
        if (!failure.empty()) {
            content.error = failure;
            break;
        }
        if (!videoEnd) {
            // A short wait on each sink by turns keeps both branches moving. A null sample can
            // mean a timeout or the end, so gst_app_sink_is_eos decides which.
            if (GstSample* sample = gst_app_sink_try_pull_sample(video, 5 * GST_MSECOND)) {
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
                gst_structure_get_int(caps, "width", &content.width);
                gst_structure_get_int(caps, "height", &content.height);
                const double seconds = static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND;
                content.lastVideoSec = std::max(content.lastVideoSec, seconds);
                ++content.frames;
                // The strict comparison keeps the earlier of two equally near frames. For
                // sampleSec 1.0 and frames at 0.96, 1.00 and 1.04, the second replaces the first
                // and the third changes nothing.
                if (std::fabs(seconds - sampleSec) < bestDistance) {
                    bestDistance = std::fabs(seconds - sampleSec);
                    GstMapInfo map;
                    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                        // RGB rows are padded to a multiple of 4 bytes: width 638 needs 1914 bytes
                        // and takes (1914 + 3) & ~3 = 1916.
                        const int stride = (content.width * 3 + 3) & ~3;
                        const int px = x < 0 ? content.width / 2 : x;
                        const int py = x < 0 ? content.height / 2 : y;
                        const size_t at = static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 3;
                        if (at + 2 < map.size) {
                            content.red = map.data[at];
                            content.green = map.data[at + 1];
                            content.blue = map.data[at + 2];
                        }
                        // Rows are copied without their padding, so picture holds width * 3 bytes
                        // per row; a nearer frame replaces the earlier copy.
                        content.picture.clear();
                        for (int row = 0; row < content.height && size_t(row + 1) * stride <= map.size; ++row)
                            content.picture.insert(content.picture.end(), map.data + size_t(row) * stride,
                                                   map.data + size_t(row) * stride + size_t(content.width) * 3);
                        gst_buffer_unmap(buffer, &map);
                    }
                }
                gst_sample_unref(sample);
            } else {
                videoEnd = gst_app_sink_is_eos(video);
            }
        }
        if (!audioEnd) {
            if (GstSample* sample = gst_app_sink_try_pull_sample(audio, 5 * GST_MSECOND)) {
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                GstMapInfo map;
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    const auto* samples = reinterpret_cast<const int16_t*>(map.data);
                    content.sound.insert(content.sound.end(), samples, samples + map.size / 2);
                    gst_buffer_unmap(buffer, &map);
                }
                gst_sample_unref(sample);
            } else {
                audioEnd = gst_app_sink_is_eos(audio);
            }
        }
        // The duration may not be known at first, so the query is repeated each round until it
        // gives a positive value.
        if (content.durationSec == 0) {
            gint64 duration = 0;
            if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
                content.durationSec = static_cast<double>(duration) / GST_SECOND;
        }
    }
    if (content.error.empty() && !(videoEnd && audioEnd)) content.error = "the file did not reach its end in time";
    if (content.error.empty() && content.frames == 0) content.error = "no picture";
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(video);
    gst_object_unref(audio);
    gst_object_unref(pipeline);
    return content;
}

bool writePng(const std::string& path, int width, int height, uint32_t argb) {
    gst_init(nullptr, nullptr);
    const std::string description =
        "videotestsrc num-buffers=1 pattern=solid-color foreground-color=" + std::to_string(argb) +
        " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
        " ! pngenc ! filesink location=\"" + path + "\"";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = waitMessage(pipeline, GST_MESSAGE_EOS, 30);
    // A timeout gives null and a failure gives an error message; both count as not written.
    const bool written = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return written;
}

// A Goertzel filter: finds the power at one frequency in a single pass. Dividing by the squared
// sample count removes the effect of length: a full-scale sine at that frequency gives about 0.25,
// silence 0.
double toneLevel(const std::vector<int16_t>& sound, double frequency) {
    if (sound.empty()) return 0;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / 16000.0);
    double s1 = 0, s2 = 0;
    for (int16_t sample : sound) {
        const double s0 = sample / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return power / (static_cast<double>(sound.size()) * sound.size());
}

std::string seekAndPlayToEnd(const std::string& path, double fraction) {
    gst_init(nullptr, nullptr);
    GstElement* player = gst_element_factory_make("playbin", nullptr);
    if (!player) return "no playbin";
    GstElement* videoSink = gst_element_factory_make("fakesink", nullptr);
    GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(videoSink, "sync", FALSE, nullptr);
    g_object_set(audioSink, "sync", FALSE, nullptr);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(player, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
    g_free(uri);
    std::string failure;
    // The returns below go through finish, which stops and frees the player first; an empty text
    // means success.
    auto finish = [&](const std::string& why) {
        failure = why;
        gst_element_set_state(player, GST_STATE_NULL);
        gst_object_unref(player);
        return failure;
    };
    gst_element_set_state(player, GST_STATE_PAUSED);
    GstMessage* message = waitMessage(player, GST_MESSAGE_ASYNC_DONE, 20);
    if (!message || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        if (message) gst_message_unref(message);
        return finish("the player did not pause");
    }
    gst_message_unref(message);
    gint64 duration = 0;
    if (!gst_element_query_duration(player, GST_FORMAT_TIME, &duration) || duration <= 0) return finish("no duration");
    const gint64 target = static_cast<gint64>(duration * fraction);
    // The flush makes the paused player preroll again, which posts the second ASYNC_DONE awaited
    // below; the accurate flag asks for the exact position rather than a nearby keyframe.
    if (!gst_element_seek_simple(player, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target))
        return finish("the seek was refused");
    message = waitMessage(player, GST_MESSAGE_ASYNC_DONE, 20);
    if (!message || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        if (message) gst_message_unref(message);
        return finish("the seek did not complete");
    }
    gst_message_unref(message);
    gint64 position = -1;
    gst_element_query_position(player, GST_FORMAT_TIME, &position);
    // For a 10 s file and fraction 0.5 the target is 5 s, and landing from 4.5 to 5.5 s passes.
    if (std::llabs(position - target) > GST_SECOND / 2)
        return finish("landed at " + std::to_string(position / 1e9) + " s for " + std::to_string(target / 1e9) + " s");
    gst_element_set_state(player, GST_STATE_PLAYING);
    message = waitMessage(player, GST_MESSAGE_EOS, 30);
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    return finish(ended ? std::string() : "no end after the seek");
}

}  // namespace zvrecordertest
