// Canaries of the thread sanitizer pass. Each mode races on purpose where our code runs on a
// library's thread: in a GStreamer app sink callback ("appsink"), in a call queued to the main
// thread through Qt's GLib event dispatcher ("queued"), in a cpp-httplib handler ("httplib"). The
// sanitizer must report it even with tests/tsan.supp in force: CTest passes the test only when the
// report names writeFromLibraryThread and the mode's canary function. Ending without that report
// means the race went unseen, or the set-up failed (said on stderr).

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <httplib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "canaryrace.h"

namespace {

using namespace canary;

int appsinkCanary() {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc is-live=true ! video/x-raw,width=64,height=48,framerate=100/1 ! appsink name=sink sync=false",
        &error);
    if (!pipeline) return setUpFailed(error ? error->message : "no pipeline");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* appsink, gpointer) {
        if (GstSample* sample = gst_app_sink_pull_sample(appsink)) gst_sample_unref(sample);
        writeFromLibraryThread();
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, nullptr, nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const bool raced = raceWithLibraryThread();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return raced ? 0 : setUpFailed("the app sink delivered too few samples");
}

int queuedCanary(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        return setUpFailed("Qt does not run on GLib's event dispatcher here (QT_NO_GLIB set?)");
    bool raced = false;
    std::thread poster([&] {
        std::thread racer([&] { raced = raceWithLibraryThread(); });
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (libraryWrites.load(std::memory_order_relaxed) < kEnoughWrites &&
               std::chrono::steady_clock::now() < end) {
            QMetaObject::invokeMethod(
                &app, [] { writeFromLibraryThread(); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        racer.join();
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    poster.join();
    return raced ? 0 : setUpFailed("too few queued calls ran");
}

int httplibCanary() {
    httplib::Server server;
    server.Get("/race", [](const httplib::Request&, httplib::Response& response) {
        writeFromLibraryThread();
        response.set_content("ok", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return setUpFailed("no port");
    std::thread serving([&] { server.listen_after_bind(); });
    std::atomic<bool> done{false};
    std::thread requests([&] {
        httplib::Client client("127.0.0.1", port);
        while (!done) client.Get("/race");
    });
    const bool raced = raceWithLibraryThread();
    done = true;
    requests.join();
    server.stop();
    serving.join();
    return raced ? 0 : setUpFailed("too few requests were handled");
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "appsink") == 0) return appsinkCanary();
    if (std::strcmp(mode, "queued") == 0) return queuedCanary(argc, argv);
    if (std::strcmp(mode, "httplib") == 0) return httplibCanary();
    return setUpFailed("mode: appsink, queued or httplib");
}
