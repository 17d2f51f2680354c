/*
 * Builds a pipeline from its text, plays it and blocks on its bus until end of stream, an error or
 * the time limit. Every failure passes its reason through setError, and no path leaves a pipeline
 * behind.
 */
#include "gstpipeline.h"

#include <gst/gst.h>

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

bool runPipeline(const std::string& description, int limitSeconds, std::string* error) {
    // Runs once per process; a failed start is remembered, so later calls fail too.
    static const bool initialised = gst_init_check(nullptr, nullptr, nullptr) == TRUE;
    if (!initialised) {
        setError(error, "GStreamer did not start");
        return false;
    }
    GError* failure = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &failure);
    // The parser can return a pipeline together with an error, so either may need freeing here.
    if (!pipeline || failure) {
        setError(error, failure ? failure->message : "no pipeline");
        if (failure) g_error_free(failure);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(limitSeconds) * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!message) {
        setError(error, "not ended after " + std::to_string(limitSeconds) + " s");
    } else if (!ended) {
        // Still null here, as a parse error has already returned.
        gst_message_parse_error(message, &failure, nullptr);
        setError(error, failure ? failure->message : "error");
        if (failure) g_error_free(failure);
    }
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}
