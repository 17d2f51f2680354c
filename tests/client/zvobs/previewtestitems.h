// What the preview widget's tests share: a widget made with short periods, and the items of a scene
// read from the engine.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTest>
#include <memory>

#include "capture/zuvashowmodule.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zvobslaunch.h"

// A pixel of an I420 frame.
struct Pixel {
    int y, u, v;
};

// The frame holds the Y plane, then U and V at a quarter of its size each, without row padding;
// width and height must be even and the point inside the frame. For (440, 280) in 1280 x 720, Y is
// at 358840, the chroma offset is 140 * 640 + 220 = 89820, U is at 1011420 and V at 1241820.
inline Pixel pixelAt(const QByteArray& frame, int width, int height, int x, int y) {
    const auto* data = reinterpret_cast<const uchar*>(frame.constData());
    const int luma = width * height;
    const int chroma = (y / 2) * (width / 2) + x / 2;
    return {data[y * width + x], data[luma + chroma], data[luma + luma / 4 + chroma]};
}

// The frames of the widget's whole-frame tap, the last one kept.
struct FrameWatch {
    QByteArray last;
    int width = 0, height = 0, count = 0;
    explicit FrameWatch(ZuVaPreviewWidget* widget) {
        // The slot writes through this, so the watch must stay in place while the widget can still
        // emit.
        QObject::connect(widget, &ZuVaPreviewWidget::videoDataChanged, widget,
                         [this](const QByteArray& data, int w, int h) {
                             last = data;
                             width = w;
                             height = h;
                             ++count;
                         });
    }
    // Valid only once count is above 0; before that there is no data to index.
    Pixel at(int x, int y) const { return pixelAt(last, width, height, x, y); }
};

// Starts the capture engine and waits for its answer; true once it runs.
inline bool engineStarted(QObject* context, int limitMs) {
    bool ended = false, result = false;
    ZvObsLaunch::instance()->launch(context, [&](bool ok) {
        ended = true;
        result = ok;
    });
    // A refused start also sets ended, so it returns false at once and does not use up the limit.
    return QTest::qWaitFor([&] { return ended; }, limitMs) && result;
}

inline ZuVaPreviewWidget::Timings shortTimings() {
    ZuVaPreviewWidget::Timings timings;
    timings.rectUpdateDelayMs = 20;
    timings.delayedDesktopMs = 30;
    return timings;
}

inline std::unique_ptr<ZuVaPreviewWidget> makeWidget(int width = 1280, int height = 720,
                                                     const ZuVaPreviewWidget::Timings& timings = shortTimings()) {
    return std::make_unique<ZuVaPreviewWidget>(QColor("#5b5b5b"), ZvVideoInfo{30, width, height}, OBSMode_Preview,
                                               nullptr, timings);
}

// The list borrows the items without adding references, so use them only while the scene holds
// them.
inline QList<obs_sceneitem_t*> itemsOf(obs_scene_t* scene) {
    QList<obs_sceneitem_t*> items;
    obs_scene_enum_items(
        scene,
        [](obs_scene_t*, obs_sceneitem_t* item, void* param) {
            static_cast<QList<obs_sceneitem_t*>*>(param)->append(item);
            // True keeps the enumeration going; false would end it after this item.
            return true;
        },
        &items);
    return items;
}

inline QString kindOf(obs_sceneitem_t* item) { return obs_source_get_unversioned_id(obs_sceneitem_get_source(item)); }
inline QString nameOf(obs_sceneitem_t* item) { return obs_source_get_name(obs_sceneitem_get_source(item)); }

// A key that is not set reads as its default, or false without one.
inline bool flagOf(obs_sceneitem_t* item, const char* key) {
    obs_data_t* settings = obs_source_get_settings(obs_sceneitem_get_source(item));
    const bool value = obs_data_get_bool(settings, key);
    // The getter returned a counted reference, released here after the value has been read.
    obs_data_release(settings);
    return value;
}
