// The preview widget's capture sources, device lists and media playback control.
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "zvobs/monitorinfo.h"
#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zvobsvideotool.h"

using namespace zvpreview;

namespace {

// Every item of a list property, as (name, value) pairs.
template <typename Read>
void forEachListItem(obs_source_t* source, const char* key, long long format, Read read) {
    // The property set belongs to this function and is destroyed at the end. The list handed to
    // read lives inside it, so read must copy what it wants to keep.
    obs_properties_t* properties = obs_source_properties(source);
    if (!properties) return;
    obs_property_t* list = obs_properties_get(properties, key);
    // The format is checked because the integer and string getters only give sensible values for a
    // list of their own kind. A missing list or another format means read is not called at all.
    if (list && obs_property_list_format(list) == static_cast<obs_combo_format>(format)) {
        for (size_t n = 0; n < obs_property_list_item_count(list); ++n) read(list, n);
    }
    obs_properties_destroy(properties);
}

}  // namespace

// ---- screens --------------------------------------------------------------------------------------

void ZuVaPreviewWidget::desktopRectSettings(obs_data* settings, int desktopId, const QRect& rect) {
    std::vector<MonitorInfo> screens;
    // An id outside the list takes the size of the first screen, and with no screens at all the
    // size is that of a default MonitorInfo. The "display" setting still gets the id as passed.
    GetMonitors(screens);
    // The insets are taken against the size of the screen named.
    const MonitorInfo screen = desktopId >= 0 && size_t(desktopId) < screens.size() ? screens[size_t(desktopId)]
                               : screens.empty()                                    ? MonitorInfo()
                                                                                    : screens.front();
    // Qt gives the rectangle in logical pixels, so it is multiplied by this ratio before it is set
    // against the screen size.
    const double ratio = devicePixelRatioF();
    const double width = double(screen.width), height = double(screen.height);
    qInfo() << "desktop:" << rect << ratio << screen.width << "x" << screen.height;
    obs_data_set_int(settings, "display", desktopId);
    obs_data_set_bool(settings, "show_cursor", true);
    obs_data_set_int(settings, "crop_mode", 1);
    obs_data_set_double(settings, "manual.origin.x", rect.x() * ratio);
    obs_data_set_double(settings, "manual.origin.y", rect.y() * ratio);
    // Despite the key, this is the distance from the area's right edge to the screen's right edge.
    // For a rectangle at (100, 50) of 800x600 on a 1920x1080 screen at ratio 1, right() is 899, so
    // the value is 1920 - 900 = 1020, and the bottom one is 1080 - 650 = 430. The + 1 is needed
    // because QRect's right() and bottom() name the last pixel inside.
    obs_data_set_double(settings, "manual.size.width", width - ratio * (rect.right() + 1));
    obs_data_set_double(settings, "manual.size.height", height - ratio * (rect.bottom() + 1));
}

// An empty result means there was no current scene. A name comes back even when the source could
// not be made; updateDesktopRect then finds nothing under it and does nothing.
QString ZuVaPreviewWidget::addDesktopRect(int desktopId, QRect rect, bool, QString) {
    if (!m_currentScene) return QString();
    const QString name = newName(QStringLiteral("desktoprect"));
    obs_source_t* source = createSource("display_capture", name);
    if (!source) return name;
    obs_sceneitem_t* item = addToScene(source);
    // Starting from the source's own settings keeps the values that desktopRectSettings does not
    // write.
    obs_data_t* settings = obs_source_get_settings(source);
    desktopRectSettings(settings, desktopId, rect);
    obs_source_update(source, settings);
    obs_data_release(settings);
    if (item) placeItem(item, false);
    obs_source_release(source);
    return name;
}

void ZuVaPreviewWidget::updateDesktopRect(QString name, int desktopId, QRect rect) {
    obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
    // The source may have been removed since the name was handed out, so a failed lookup ends
    // quietly.
    if (!source) return;
    obs_data_t* settings = obs_source_get_settings(source);
    desktopRectSettings(settings, desktopId, rect);
    obs_source_update(source, settings);
    obs_data_release(settings);
    obs_source_release(source);
}

QRect ZuVaPreviewWidget::globalRectOf(QWidget* widget, int* screen) const {
    QScreen* shown = widget->screen();
    *screen = screenIndexOf(widget);
    // mapToGlobal counts from the origin of the whole desktop, while the capture counts from its
    // own screen. With a second screen starting at (1920, 0), a widget at global (2000, 100) gives
    // (80, 100).
    const QPoint origin = shown ? shown->geometry().topLeft() : QPoint();
    // Taken from the screen's left and top edges.
    return QRect(widget->mapToGlobal(QPoint(0, 0)) - origin, widget->size());
}

void ZuVaPreviewWidget::addPPTWidgetRect(QWidget* widget) {
    if (!widget) return;
    int screen = 0;
    const QRect rect = globalRectOf(widget, &screen);
    widget->installEventFilter(this);
    // The map ties the widget to its source name, which is how eventFilter recognises it and
    // onUpdateRectSize finds what to update.
    m_watchedSources[widget] = addDesktopRect(screen, rect);
    // Both containers hold plain pointers, so they must forget the widget when it dies. At that
    // point the pointer serves only as a key and is not followed. The capture source itself stays
    // in the scene.
    connect(widget, &QObject::destroyed, this, [this, widget] {
        m_watchedSources.remove(widget);
        m_pendingWidgets.removeAll(widget);
    });
}

bool ZuVaPreviewWidget::eventFilter(QObject* object, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && m_watchedSources.contains(widget) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        // Every event adds one entry and one timer, and each timer takes one entry. Two quick
        // resizes thus lead to two updates, both reading the geometry as it is when they run.
        m_pendingWidgets.append(widget);
        QTimer::singleShot(m_timings.rectUpdateDelayMs, this, &ZuVaPreviewWidget::onUpdateRectSize);
    }
    // The event is only watched here, and the widget still gets it in the usual way.
    return QWidget::eventFilter(object, event);
}

void ZuVaPreviewWidget::onUpdateRectSize() {
    // Entries disappear when a widget dies or its source is removed, so a timer can find the queue
    // empty.
    if (m_pendingWidgets.isEmpty()) return;
    QWidget* widget = m_pendingWidgets.takeFirst();
    int screen = 0;
    const QRect rect = globalRectOf(widget, &screen);
    updateDesktopRect(m_watchedSources.value(widget), screen, rect);
}

void ZuVaPreviewWidget::addWin7Desktop(int desktopId, QString sourceName) {
    // Only names that have a rectangle stored in m_delayedDesktopRects are handled.
    if (!m_delayedDesktopRects.contains(sourceName)) return;
    const QRect rect = m_delayedDesktopRects.value(sourceName).toRect();
    // The rectangle is copied into the lambda, so later changes to the map do not matter. The area
    // is added to whichever scene is current when the timer fires, and the timer is dropped if the
    // widget goes first.
    QTimer::singleShot(m_timings.delayedDesktopMs, this, [this, desktopId, rect] { addDesktopRect(desktopId, rect); });
}

void ZuVaPreviewWidget::addDesktop(int desktopId) {
    if (!m_currentScene) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "display", desktopId);
    obs_data_set_bool(settings, "show_cursor", true);
    obs_source_t* source = createSource("display_capture", newName(QStringLiteral("desktop")), settings);
    if (source) {
        obs_source_update(source, settings);
        // A whole screen is placed like any other source: it becomes the background if it is the
        // scene's first item, otherwise the current item.
        if (obs_sceneitem_t* item = addToScene(source)) placeItem(item, false);
        obs_source_release(source);
    }
    obs_data_release(settings);
}

bool ZuVaPreviewWidget::isExistDesktop() {
    m_desktopExists = false;
    // Areas made by addDesktopRect are of the same kind and count as well. The answer also stays
    // in m_desktopExists.
    for (obs_sceneitem_t* item : itemsOf(m_currentScene))
        if (kindIs(obs_sceneitem_get_source(item), "display_capture")) m_desktopExists = true;
    return m_desktopExists;
}

QMap<QString, QVariant> ZuVaPreviewWidget::getDesktopInfo() {
    QMap<QString, QVariant> found;
    // A throwaway source, made just to read its list of screens. It bypasses createSource so that
    // it does not end up in m_ownSources, and it is never added to a scene.
    obs_source_t* source =
        obs_source_create("display_capture", newName(QStringLiteral("desktop")).toUtf8().constData(), nullptr, nullptr);
    if (!source) return found;
    forEachListItem(source, "display", OBS_COMBO_FORMAT_INT, [&](obs_property_t* list, size_t n) {
        // The value is the id that addDesktop takes. Screens with the same name share a key, and
        // the last one listed stays.
        found.insert(QStringLiteral("Monitor:") + QString::fromUtf8(obs_property_list_item_name(list, n)),
                     qlonglong(obs_property_list_item_int(list, n)));
    });
    obs_source_remove(source);
    obs_source_release(source);
    return found;
}

// ---- windows --------------------------------------------------------------------------------------

void ZuVaPreviewWidget::addWindows(const QVariant& windowId) {
    if (!m_currentScene) return;
    qInfo() << "windows str:" << windowId.toLongLong();
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "window", windowId.toLongLong());
    obs_data_set_bool(settings, "show_shadow", false);
    obs_source_t* source = createSource("window_capture", newName(QStringLiteral("windows")), settings);
    if (source) {
        obs_source_update(source, settings);
        if (obs_sceneitem_t* item = addToScene(source)) placeItem(item, false);
        obs_source_release(source);
        // The list is kept per scene and grows only when the source was made. isExistWindow reads
        // it, and on_actionRemoveSource_triggered takes ids out again.
        m_windowLists[m_currentScene].append(windowId);
    }
    obs_data_release(settings);
}

bool ZuVaPreviewWidget::isExistWindow(const QVariant& windowId) const {
    // This goes by what addWindows recorded for the current scene, without looking at the items
    // themselves.
    return m_currentScene && m_windowLists.value(m_currentScene).contains(windowId);
}

QMap<QString, QVariant> ZuVaPreviewWidget::getWindowsInfo() {
    QMap<QString, QVariant> found;
    // Another throwaway source for reading a list. With an empty word its name is just a number.
    obs_source_t* source =
        obs_source_create("window_capture", newName(QString()).toUtf8().constData(), nullptr, nullptr);
    if (!source) return found;
    forEachListItem(source, "window", OBS_COMBO_FORMAT_INT, [&](obs_property_t* list, size_t n) {
        // Titles are the keys, so of several windows with the same title only the last one listed
        // remains. The value is the id that addWindows expects.
        found.insert(QString::fromUtf8(obs_property_list_item_name(list, n)),
                     qlonglong(obs_property_list_item_int(list, n)));
    });
    obs_source_release(source);
    return found;
}

// ---- cameras --------------------------------------------------------------------------------------

void ZuVaPreviewWidget::addCamera(const QString& device, bool chromaKey, bool, int, int) {
    const QString green = QCoreApplication::applicationDirPath() + QStringLiteral("/config/green.png");
    const bool hasGreen = QFile::exists(green);
    // The green picture goes in before the camera, so the camera ends up above it. Passing true
    // makes it a locked background even if the scene already has one.
    if (hasGreen) addPicture(green, true);
    const QString name = newName(QStringLiteral("camera"));
    if (!m_currentScene) return;
    // Kept so that onOpenCameraFailed can say which camera it was.
    m_cameraDevice = device;
    obs_source_t* source = createSource("av_capture_input", name);
    if (!source) return;
    obs_sceneitem_t* item = addToScene(source);
    obs_data_t* settings = obs_source_get_settings(source);
    obs_data_set_string(settings, "device", device.toUtf8().constData());
    obs_source_update(source, settings);
    obs_source_set_deinterlace_mode(source, m_deinterlace ? OBS_DEINTERLACE_MODE_YADIF : OBS_DEINTERLACE_MODE_DISABLE);
    obs_source_update(source, settings);
    obs_data_release(settings);
    // Keying is applied only when the green picture exists, since otherwise there is nothing
    // behind the camera to show through.
    if (chromaKey && hasGreen) {
        // A private source is not found by name lookups, so every camera can use the same fixed
        // filter name. The camera takes its own reference to the filter, and the one from creation
        // is released.
        if (obs_source_t* filter = obs_source_create_private("chroma_key_filter", "chroma_key_filter_test", nullptr)) {
            obs_source_filter_add(source, filter);
            obs_source_release(filter);
        }
    }
    // With the picture in place the camera is also fitted and locked. Without it, the scene's
    // first-item flag decides.
    if (item) placeItem(item, hasGreen);
    obs_source_release(source);
}

QString ZuVaPreviewWidget::getCameraMaxResolution(obs_source* camera) {
    if (!camera) return QString();
    int limit = 1920;
    // A canvas up to 1280 wide holds the camera to 1280 as well, unless m_cameraFullSize lifts
    // that to 1920.
    if (m_videoInfo.width <= 1280) limit = m_cameraFullSize ? 1920 : 1280;
    QList<QPair<int, int>> passing;
    forEachListItem(camera, "resolution", OBS_COMBO_FORMAT_STRING, [&](obs_property_t* list, size_t n) {
        const QStringList parts = QString::fromUtf8(obs_property_list_item_string(list, n)).split('x');
        if (parts.size() != 2) return;
        const int width = parts[0].toInt(), height = parts[1].toInt();
        if (!m_cameraWidthUnlimited && width > limit) return;
        // At the lower limit 720 is the only height accepted for a width of 1280, so 1280x960 is
        // dropped. Narrower sizes pass with any height.
        if (limit == 1280 && width == 1280 && height != 720) return;
        passing.append({width, height});
    });
    // Pairs sort by width and then by height as numbers; as text, 640x480 would come after
    // 1280x720. From 640x480, 1280x720, 1280x960 and 1920x1080, a limit of 1280 leaves the first
    // two and returns 1280x720, while a limit of 1920 returns 1920x1080.
    std::sort(passing.begin(), passing.end());
    QStringList texts;
    for (const auto& each : passing) texts << QStringLiteral("%1x%2").arg(each.first).arg(each.second);
    qInfo() << "camera resolutions:" << texts;
    return texts.isEmpty() ? QString() : texts.last();
}

QList<int> ZuVaPreviewWidget::getCameraVideoFormat(obs_source* camera) {
    QList<int> formats;
    if (!camera) return formats;
    forEachListItem(camera, "video_format", OBS_COMBO_FORMAT_INT,
                    [&](obs_property_t* list, size_t n) { formats << int(obs_property_list_item_int(list, n)); });
    return formats;
}

QMap<QString, QVariant> ZuVaPreviewWidget::getCamerasInfo() {
    QMap<QString, QVariant> found;
    obs_source_t* source =
        obs_source_create("av_capture_input", newName(QString()).toUtf8().constData(), nullptr, nullptr);
    if (!source) return found;
    forEachListItem(source, "device", OBS_COMBO_FORMAT_STRING, [&](obs_property_t* list, size_t n) {
        const QString name = QString::fromUtf8(obs_property_list_item_name(list, n));
        // Devices without a name are left out. The value is the device id that addCamera takes and
        // onOpenCameraFailed compares with.
        if (!name.isEmpty()) found.insert(name, QString::fromUtf8(obs_property_list_item_string(list, n)));
    });
    obs_source_release(source);
    return found;
}

void ZuVaPreviewWidget::onOpenCameraFailed() {
    // The id is cleared at the end, so a failure is reported once per addCamera call and further
    // calls do nothing.
    if (m_cameraDevice.isEmpty()) return;
    if (obs_source_t* source = obs_get_source_by_name(m_cameraDevice.toUtf8().constData())) {
        obs_source_remove(source);
        obs_source_release(source);
    }
    const QMap<QString, QVariant> cameras = getCamerasInfo();
    QString name;
    // The map runs from name to device id, so the name has to be searched for by value. It stays
    // empty when the device is no longer listed, and the signal is sent all the same.
    for (auto it = cameras.begin(); it != cameras.end(); ++it) {
        if (it.value().toString() == m_cameraDevice) {
            name = it.key();
            break;
        }
    }
    emit openCameraFailed(name);
    m_cameraDevice.clear();
}

void ZuVaPreviewWidget::onSetCameraPassword() {
    auto* timer = qobject_cast<QTimer*>(sender());
    if (!timer) return;
    obs_source_t* source = obs_get_source_by_name(timer->property("name").toString().toUtf8().constData());
    // While the source does not exist yet the timer is left alone, so a repeating timer tries
    // again on its next tick.
    if (!source) return;
    obs_source_release(source);
    // The timer is the sender of the signal being handled, so it must not be deleted on the spot.
    timer->deleteLater();
}

// ---- pictures, texts, video files -----------------------------------------------------------------

void ZuVaPreviewWidget::addPicture(const QString& path, bool first) {
    if (!m_currentScene) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", path.toLocal8Bit().constData());
    obs_source_t* source = createSource("image_source", newName(QStringLiteral("image")), settings);
    if (source) {
        obs_source_update(source, settings);
        if (obs_sceneitem_t* item = addToScene(source)) placeItem(item, first);
        obs_source_release(source);
    }
    obs_data_release(settings);
}

void ZuVaPreviewWidget::addText(const QString& text, const QFont& font, const QColor& color) {
    if (!m_currentScene) return;
    obs_source_t* source = createSource("text_ft2_source", newName(QStringLiteral("text")));
    if (!source) return;
    // Text does not go through placeItem. It is neither locked nor made the current item, and the
    // scene's first-item flag stays as it was. That is also why the logo has to be raised
    // separately at the end.
    if (obs_sceneitem_t* item = addToScene(source)) {
        vec2 pos;
        vec2_set(&pos, 200.0f, 200.0f);
        obs_sceneitem_set_pos(item, &pos);
    }
    obs_data_t* fontData = obs_data_create();
    obs_data_set_string(fontData, "face", font.family().toUtf8().constData());
    obs_data_set_string(fontData, "style", font.styleName().toUtf8().constData());
    // pointSize() is -1 for a font that was sized in pixels, so pass fonts sized in points.
    obs_data_set_int(fontData, "size", font.pointSize());
    // The style is a set of bits: 1 bold, 2 italic, 4 underline, 8 strikeout. A bold underlined
    // font gives 1 + 4 = 5. Every weight above Medium counts as bold, including DemiBold, and
    // oblique counts as italic.
    int flags = 0;
    if (font.weight() > QFont::Medium) flags |= 1;
    if (font.style() != QFont::StyleNormal) flags |= 2;
    if (font.underline()) flags |= 4;
    if (font.strikeOut()) flags |= 8;
    obs_data_set_int(fontData, "flags", flags);
    obs_data_t* settings = obs_source_get_settings(source);
    obs_data_set_obj(settings, "font", fontData);
    obs_data_set_string(settings, "text", text.toUtf8().constData());
    obs_data_set_int(settings, "color1", QColorToInt(color));
    obs_source_update(source, settings);
    obs_data_release(settings);
    obs_data_release(fontData);
    obs_source_release(source);
    LogoSourceMoveTop();
}

void ZuVaPreviewWidget::addVideo(const QString& path, bool useVlc) {
    if (!m_currentScene) return;
    const QString name = newName(QStringLiteral("video"));
    // VLC needs both the caller's wish and an engine that has this source kind; in all other cases
    // the ffmpeg source plays the file.
    const bool vlc = useVlc && obs_source_is_exist("vlc_source");
    obs_data_t* settings = obs_data_create();
    if (vlc) {
        obs_data_set_bool(settings, "loop", true);
        obs_data_set_bool(settings, "loop_obs", true);
        obs_data_set_string(settings, "playback_behavior", "pause_unpause");
        obs_data_array_t* playlist = obs_data_array_create();
        obs_data_t* entry = obs_data_create();
        obs_data_set_string(entry, "value", path.toUtf8().constData());
        // The array takes its own reference to the entry, as the settings do to the array, so both
        // local ones are released right away.
        obs_data_array_push_back(playlist, entry);
        obs_data_release(entry);
        obs_data_set_array(settings, "playlist", playlist);
        obs_data_array_release(playlist);
        obs_data_set_string(settings, "source_name", name.toUtf8().constData());
        obs_data_set_vlc_play_callback(settings, mediaPlayProgress);
    } else {
        obs_data_set_string(settings, "local_file", path.toLocal8Bit().constData());
        obs_data_set_bool(settings, "looping", true);
        obs_data_set_bool(settings, "hw_decode", true);
        obs_data_set_bool(settings, "restart_on_activate", false);
        obs_data_set_string(settings, "source_name", name.toUtf8().constData());
        obs_data_set_bool(settings, "loop_obs", true);
        obs_data_set_ffmpeg_play_callback(settings, mediaPlayProgress);
    }
    obs_data_set_ffmpeg_audio_frame_callback(settings, mediaAudioFrame);
    obs_source_t* source = createSource(vlc ? "vlc_source" : "ffmpeg_source", name, settings);
    // The source has its own settings by now. Releasing here, before the null check, covers the
    // failure path too.
    obs_data_release(settings);
    if (!source) return;
    obs_data_t* own = obs_source_get_settings(source);
    obs_source_update(source, own);
    obs_data_release(own);
    if (obs_sceneitem_t* item = addToScene(source)) placeItem(item, false);
    obs_source_release(source);
    // This has to follow placeItem, because a video is picked up by the pass only once it has been
    // locked as the background.
    mediaBoxPass(m_currentScene);
    emit videoIsStarted(true);
}

// ---- media playback -------------------------------------------------------------------------------

void ZuVaPreviewWidget::onSliderPosChanged(QString input, int x, int y, int width, int height) {
    // The playback slots below act on the source with this name, so it decides what start, pause
    // and seek apply to.
    m_videoSourceName = input;
    m_toolRect = QRect(x, y, width, height);
    m_toolArmed = true;
    emit videoToolShow(true);
}

void ZuVaPreviewWidget::onPlayCallBack(int pos, int duration, QString input) {
    emit videoToolPosChanged(pos, duration);
    // The signal above goes out for whichever source reports, while the tool moves only when it is
    // visible and the report comes from the source it controls.
    if (m_videoTool && !m_videoTool->isHidden() && input == m_videoSourceName) m_videoTool->onPosChanged(pos, duration);
}

void ZuVaPreviewWidget::onStartVideo(bool start) {
    m_videoStarted = start;
    for (obs_sceneitem_t* item : itemsOf(m_currentScene)) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        // Only the current scene is searched, so a source of the same name elsewhere is not
        // reached from here.
        if (nameOf(source) == m_videoSourceName) obs_source_pause(source, !start);
    }
}

void ZuVaPreviewWidget::onVideoSeekChanged(int pos) {
    m_videoPos = pos;
    qInfo() << "seek" << m_videoSourceName;
    for (obs_sceneitem_t* item : itemsOf(m_currentScene)) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        if (nameOf(source) != m_videoSourceName) continue;
        qInfo() << "seeek";
        obs_source_seek(source, pos);
    }
}

void ZuVaPreviewWidget::getVideoStarted() { emit videoIsStarted(isVideoStarted(m_videoSourceName)); }

bool ZuVaPreviewWidget::isVideoStarted(const QString& name) {
    obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
    const bool started = !obs_source_is_pause(source);
    obs_source_release(source);
    return started;
}

bool ZuVaPreviewWidget::isExistVideo() {
    m_videoFileExists = false;
    for (obs_sceneitem_t* item : itemsOf(m_currentScene))
        if (isMediaKind(kindOf(obs_sceneitem_get_source(item)))) m_videoFileExists = true;
    return m_videoFileExists;
}

bool ZuVaPreviewWidget::isVideoStarted() {
    m_videoPlaying = false;
    for (obs_sceneitem_t* item : itemsOf(m_currentScene)) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        // With several media items the last one in the scene's order decides. With none the answer
        // stays false.
        if (isMediaKind(kindOf(source))) m_videoPlaying = !obs_source_is_pause(source);
    }
    return m_videoPlaying;
}

// The boxes are worked out from the preview's size and offset at the time of the call, so they
// need reporting again once those change.
void ZuVaPreviewWidget::updateVideoToolItem() { mediaBoxPass(m_currentScene); }

void ZuVaPreviewWidget::updateScenec() {
    // Writes one log line per item and changes nothing in the scene.
    for (int n = 0, count = itemsOf(m_currentScene).size(); n < count; ++n) qInfo() << "---------------";
}
