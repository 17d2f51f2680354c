/*
 * Wraps a GStreamer pipeline and turns its samples, level messages and errors into plain
 * callbacks. The constructor builds the pipeline and hooks its bus, then the owner attaches
 * handlers, and start() sets it playing; handlers belong before start() because streaming threads
 * read them without a lock. The first error's text is kept under errorMutex_, and atomic flags
 * decide whether the failure handler runs and that it runs once. The helpers convert levels, pack
 * video frames as I420, post an alarm and feed app sources.
 */
#include "mediapipeline.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "eventdispatcher.h"

namespace ave {
namespace {
constexpr double kLevelFloorDb = -60.0;
}

// Maps -60..0 dB onto 0..100: -30 dB gives 30 / 60 * 100 = 50, and -6 dB gives 90. Minus infinity
// and NaN count as silence, and anything from 0 dB up is 100.
unsigned levelFromRmsDb(double rmsDb) {
    if (!std::isfinite(rmsDb) || rmsDb <= kLevelFloorDb) return 0;
    if (rmsDb >= 0) return 100;
    return static_cast<unsigned>(std::lround((rmsDb - kLevelFloorDb) / -kLevelFloorDb * 100.0));
}

MediaPipeline::MediaPipeline(const std::string& name, GstElement* source, const std::string& description)
    : name_(name) {
    GError* error = nullptr;
    GstElement* pipeline = nullptr;
    if (source) {
        // TRUE gives the bin ghost pads for its unlinked ends; without them the source would have
        // nothing to link to.
        GstElement* rest = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
        if (rest) {
            pipeline = gst_pipeline_new(name.c_str());
            gst_bin_add_many(GST_BIN(pipeline), source, rest, nullptr);
            if (!gst_element_link(source, rest)) {
                traceError(name + ": cannot link the source");
                gst_object_unref(pipeline);
                pipeline = nullptr;
            }
            // The pipeline owns the source from here on, even if linking failed, so the release
            // further down must not touch it.
            source = nullptr;
        }
    } else {
        pipeline = gst_parse_launch(description.c_str(), &error);
    }
    // The parser can return an element together with an error, so a partly built pipeline is
    // thrown away as well.
    if (error) {
        traceError(name + ": cannot build pipeline: " + error->message);
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        pipeline = nullptr;
    }
    // A source is left here only when the description gave no bin. It is still floating, so it is
    // sunk first and then freed.
    if (source) gst_object_unref(gst_object_ref_sink(source));
    pipeline_ = pipeline;
    if (!pipeline_) return;
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &MediaPipeline::onBusMessage, this, nullptr);
    gst_object_unref(bus);
}

// The order matters: going to NULL ends the streaming threads, then the bus lets go of this
// object, and only then are the handlers deleted that those threads were calling.
MediaPipeline::~MediaPipeline() {
    stop();
    if (pipeline_) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline_);
    }
    for (auto* handler : sampleHandlers_) delete handler;
    for (auto* counter : overrunCounters_) delete counter;
}

// The lookup also searches nested bins, which is needed because with a separate source the
// described elements sit in a bin of their own. Returns null for an unknown name.
GstElement* MediaPipeline::element(const char* name) const {
    if (!pipeline_) return nullptr;
    GstElement* found = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    if (found) gst_object_unref(found);  // the pipeline holds it for as long as we do
    return found;
}

// An unknown name or a null element changes nothing. After a failed link the element stays in the
// pipeline, so the caller should discard the pipeline, as the speaker test does.
bool MediaPipeline::append(const char* after, GstElement* element) {
    GstElement* previous = this->element(after);
    if (!previous || !element) return false;
    // The bin takes a reference of its own (the caller's stays the caller's): one more here was never
    // given back, and every speaker sink outlived its pipeline.
    gst_bin_add(GST_BIN(pipeline_), element);
    return gst_element_link(previous, element);
}

GstFlowReturn MediaPipeline::onNewSample(GstAppSink* sink, gpointer handler) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    (*static_cast<const StreamingHandler<SampleHandler>*>(handler))(sample);
    // The sample is released after the call, so a handler that keeps it must take its own
    // reference.
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void MediaPipeline::onSample(const char* appsink, SampleHandler handler) {
    GstElement* sink = element(appsink);
    if (!sink) return;
    // Allocated on its own so that its address, which the app sink keeps, does not move when the
    // vector grows. The destructor deletes it.
    auto* stored = new StreamingHandler<SampleHandler>(std::move(handler));
    sampleHandlers_.push_back(stored);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &MediaPipeline::onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, stored, nullptr);
}

void MediaPipeline::onBytes(const char* appsink, BytesHandler handler) {
    onSample(appsink, [handler = std::move(handler)](GstSample* sample) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        handler(map.data, map.size);
        gst_buffer_unmap(buffer, &map);
    });
}

void MediaPipeline::countOverruns(const char* queue, std::function<void()> counter) {
    GstElement* element = this->element(queue);
    if (!element) return;
    using Counter = StreamingHandler<std::function<void()>>;
    auto* stored = new Counter(std::move(counter));
    overrunCounters_.push_back(stored);
    // The counter runs on the thread that is filling the queue, so it should be brief. The plus
    // sign turns the lambda into the plain function pointer that G_CALLBACK casts.
    g_signal_connect(element, "overrun",
                     G_CALLBACK(+[](GstElement*, gpointer data) { (*static_cast<const Counter*>(data))(); }), stored);
}

// On failure the pipeline is not set back to NULL; that is left to stop() or the destructor. The
// failure handler is not called for an error during the first start, because started_ is still
// false and the caller gets the result instead.
bool MediaPipeline::start(int timeoutMs) {
    if (!pipeline_) return false;
    armed_.store(true, std::memory_order_release);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        traceError(name_ + ": cannot start");
        return false;
    }
    GstState state = GST_STATE_NULL;
    GstStateChangeReturn result =
        gst_element_get_state(pipeline_, &state, nullptr, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
    if (result == GST_STATE_CHANGE_FAILURE || failed_) {
        traceError(name_ + ": did not start");
        return false;
    }
    started_ = true;
    // An error posted between the check above and now found the pipeline not yet started.
    if (failed_) reportFailure();
    return true;
}

// The exchange comes last in the test, so a call made before the start does not use up the single
// report. The text is copied out so that the handler runs without errorMutex_ held.
void MediaPipeline::reportFailure() {
    if (!started_ || !failureHandler_ || failureReported_.exchange(true)) return;
    std::string element, message;
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        element = errorElement_;
        message = errorMessage_;
    }
    failureHandler_(element, message);
}

// The state change waits for the streaming threads, so a sample, level or failure handler running
// on one must not call this. failed_ is not reset, so a pipeline that has failed cannot be started
// again.
void MediaPipeline::stop() {
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
}

// The message passes through onBusMessage on the calling thread, so the error is already recorded
// when this returns true.
bool MediaPipeline::injectError() {
    if (!pipeline_) return false;
    GstIterator* elements = gst_bin_iterate_elements(GST_BIN(pipeline_));
    GValue item = G_VALUE_INIT;
    bool posted = false;
    if (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "injected failure");
        posted = gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, nullptr));
        g_error_free(error);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return posted;
}

// Runs at once on the thread that posted the message, so no main loop is needed, but a slow
// handler holds up that thread.
GstBusSyncReply MediaPipeline::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<MediaPipeline*>(data);
    // Orders the handlers set before start() before their use here; messages of the set-up before
    // it read nothing they set.
    (void)self->armed_.load(std::memory_order_acquire);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            const std::string element = GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
            const std::string text = error ? error->message : "error";
            traceError(self->name_ + ": " + text + " (" + element + ")");
            if (error) g_error_free(error);
            g_free(debug);
            {
                std::lock_guard<std::mutex> lock(self->errorMutex_);
                // Later errors are often consequences of the first, so they are traced but do not
                // replace it.
                if (self->errorElement_.empty()) {
                    self->errorElement_ = element;
                    self->errorMessage_ = text;
                }
            }
            // Set after the text is stored, so whoever sees failed_ finds the text. start() sets
            // started_ and then checks failed_, while this sets failed_ and then checks started_,
            // so at least one of the two threads sees both and reports.
            self->failed_ = true;
            self->reportFailure();
            break;
        }
        case GST_MESSAGE_WARNING: {
            GError* error = nullptr;
            gst_message_parse_warning(message, &error, nullptr);
            traceWarning(self->name_ + ": " + (error ? error->message : "warning"));
            if (error) g_error_free(error);
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            if (!self->levelHandler_ || !structure || !gst_structure_has_name(structure, "level")) break;
            const GValue* rms = gst_structure_get_value(structure, "rms");
            if (!rms) break;
            double db = -INFINITY;
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (G_VALUE_HOLDS(rms, G_TYPE_VALUE_ARRAY)) {
                GValueArray* values = static_cast<GValueArray*>(g_value_get_boxed(rms));
                // The loudest channel counts: -40 and -20 dB give -20, which becomes level 67.
                // With no values db stays at minus infinity, which becomes 0.
                for (guint i = 0; values && i < values->n_values; ++i)
                    db = std::max(db, g_value_get_double(g_value_array_get_nth(values, i)));
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
            self->levelHandler_(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), levelFromRmsDb(db));
            break;
        }
        default:
            break;
    }
    // Dropping a message leaves its reference with this handler, so it is released here for every
    // type.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// A sample without caps or buffer, or in a format other than I420, leaves data_ null and ok()
// false. Otherwise data() is valid only as long as this object, which holds the mapping and the
// scratch copy.
TightI420::TightI420(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return;
    frame_ = new GstVideoFrame;
    if (!gst_video_frame_map(frame_, &info, buffer, GST_MAP_READ)) {
        delete frame_;
        frame_ = nullptr;
        return;
    }
    width_ = GST_VIDEO_INFO_WIDTH(&info);
    height_ = GST_VIDEO_INFO_HEIGHT(&info);
    // Chroma sizes round up for odd dimensions: 5x3 has 3x2 chroma planes, so the length is 15 + 2
    // * 6 = 27 bytes.
    const int chromaWidth = (width_ + 1) / 2, chromaHeight = (height_ + 1) / 2;
    length_ = width_ * height_ + 2 * chromaWidth * chromaHeight;
    // The buffer can be used directly only if no row is padded and the three planes follow each
    // other without a gap. A 642-pixel row stored with a stride of 644, for example, has to be
    // copied.
    const bool tight =
        GST_VIDEO_FRAME_PLANE_STRIDE(frame_, 0) == width_ && GST_VIDEO_FRAME_PLANE_STRIDE(frame_, 1) == chromaWidth &&
        GST_VIDEO_FRAME_PLANE_STRIDE(frame_, 2) == chromaWidth &&
        static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame_, 1)) ==
            static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame_, 0)) + width_ * height_ &&
        static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame_, 2)) ==
            static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame_, 1)) + chromaWidth * chromaHeight;
    if (tight) {
        data_ = static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame_, 0));
        return;
    }
    scratch_.resize(length_);
    unsigned char* out = scratch_.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? chromaWidth : width_, h = plane ? chromaHeight : height_;
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame_, plane);
        const auto* in = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame_, plane));
        // Copies w bytes of each row and steps over the padding; out runs on from plane to plane,
        // which packs Y, U and V together.
        for (int row = 0; row < h; ++row, out += w) std::memcpy(out, in + row * stride, w);
    }
    data_ = scratch_.data();
}

TightI420::~TightI420() {
    if (frame_) {
        gst_video_frame_unmap(frame_);
        delete frame_;
    }
}

void postMediaAlarm(const std::string& text) {
    constexpr int kErrorAlarmKind = -1;
    // The text is captured by value because the event runs later, on the event thread.
    EventDispatcher::instance().post([text](AveObserver& observer) {
        std::string copy = text;  // the slot takes non-const bytes
        observer.OutAveAlarmLog(kErrorAlarmKind, AVE_ERR_MEDIA, copy.data(), static_cast<int>(copy.size()));
    });
}

// The bytes are copied, so the caller may reuse its memory on return. The push takes over the
// buffer even when it fails, so it is not released here. Empty data is refused.
bool pushCopy(GstElement* appsrc, const void* data, size_t size) {
    if (!appsrc || size == 0) return false;
    GstBuffer* buffer = gst_buffer_new_memdup(data, size);
    return gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer) == GST_FLOW_OK;
}

}  // namespace ave
