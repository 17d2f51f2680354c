/*
 * Turns screens, windows, cameras, pictures, texts, video files and raw frames into engine sources
 * in the current scene. The usual path is to fill settings, create the source through the scene
 * model, which remembers it, add it to the scene, let placeItem() fit or select the item, and
 * release the creation reference, since the item holds its own. Lists of devices are read from the
 * properties of a short-lived source that joins no scene. Window ids and raw frames are kept per
 * scene, and a map from watched widgets to source names lets screen areas follow their widgets.
 */
#include "zvobs/zuvasourceregistry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <vector>

#include "zvobs/monitorinfo.h"
#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvascenemodel.h"

using namespace zvpreview;

namespace {

// Every item of a list property, as (name, value) pairs.
template <typename Read>
void forEachListItem(obs_source_t* source, const char* key, long long format, Read read) {
    obs_properties_t* properties = obs_source_properties(source);
    if (!properties) return;
    obs_property_t* list = obs_properties_get(properties, key);
    // A list of another format is skipped like a missing one, because its values could not be read
    // with the getter the caller uses.
    if (list && obs_property_list_format(list) == static_cast<obs_combo_format>(format)) {
        for (size_t n = 0; n < obs_property_list_item_count(list); ++n) read(list, n);
    }
    // The list belongs to the properties object and ends with it, so `read` has to copy what it
    // wants to keep.
    obs_properties_destroy(properties);
}

}  // namespace

ZuVaSourceRegistry::ZuVaSourceRegistry(QWidget* view, ZuVaSceneModel& scenes, const Timings& timings, Select select)
    : m_view(view), m_scenes(scenes), m_timings(timings), m_select(std::move(select)) {}

// The raw frames are plain engine allocations that nothing else frees, so they are given back
// here.
ZuVaSourceRegistry::~ZuVaSourceRegistry() { forgetAll(); }

// Decides how a new item starts out. The first item of a scene, or a forced one, is fitted to the
// canvas and locked; a later one stays unlocked, becomes the current item and is handed to the
// select callback. The item must already be in the current scene, because fitting works on that
// scene's selection.
void ZuVaSourceRegistry::placeItem(obs_scene_item* item, bool forceFirst) {
    if (m_scenes.itemFirst() || forceFirst) {
        // fitSelected() takes no item, only the selection, so the item is selected just for that
        // call.
        obs_sceneitem_select(item, true);
        m_scenes.fitSelected(OBS_BOUNDS_SCALE_INNER);
        obs_sceneitem_select(item, false);
        // From now on items added to this scene take the other branch unless they are forced.
        m_scenes.setItemFirst(false);
        ZuVaSceneModel::setItemLocked(item, true);
    } else {
        ZuVaSceneModel::setItemLocked(item, false);
        m_scenes.setCurrentItem(item);
        m_select(m_scenes.currentItem());
    }
    // The new item was added above the logos, so they are raised again in both cases.
    m_scenes.moveLogosToTop();
}

// The scene pointer serves only as a key here; the scene itself is not touched.
void ZuVaSourceRegistry::forgetScene(obs_scene* scene) {
    forgetRawSource(scene);
    m_windowLists.remove(scene);
}

void ZuVaSourceRegistry::forgetAll() {
    // keys() returns a copy, so forgetRawSource() can take entries out of the map during the loop.
    for (obs_scene* scene : m_rawFrames.keys()) forgetRawSource(scene);
    m_rawSourceNames.clear();
    m_windowLists.clear();
}

void ZuVaSourceRegistry::unwatch(const QString& sourceName) {
    // erase() already returns the next entry, so the iterator is advanced by hand only when
    // nothing was erased. Pending updates of the widget go as well, so that a timer already
    // started does not update it.
    for (auto it = m_watchedSources.begin(); it != m_watchedSources.end();) {
        if (it.value() == sourceName) {
            it.key()->removeEventFilter(this);
            m_pendingWidgets.removeAll(it.key());
            it = m_watchedSources.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes the window id from the source's settings, so it has to run while the source still exists.
// Only the current scene's list is changed, and sources of other kinds are ignored.
void ZuVaSourceRegistry::forgetWindowOf(obs_source* source) {
    obs_scene* scene = m_scenes.current();
    if (!kindIs(source, "window_capture") || !m_windowLists.contains(scene)) return;
    obs_data_t* settings = obs_source_get_settings(source);
    const qlonglong window = qlonglong(obs_data_get_int(settings, "window"));
    obs_data_release(settings);
    QVariantList list = m_windowLists.value(scene);
    // Ids are compared as numbers, so an entry stored as the text "42" also matches window 42.
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const QVariant& each) { return each.toLongLong() == window; }),
        list.end());
    m_windowLists[scene] = list;
}

// ---- logo -----------------------------------------------------------------------------------------

void ZuVaSourceRegistry::addLogo() {
    if (!m_scenes.current()) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", m_logoFile.toUtf8().constData());
    obs_data_set_bool(settings, "logo_file", true);
    obs_source_t* source =
        m_scenes.createSource("image_source", ZuVaSceneModel::newName(QStringLiteral("logo")), settings);
    if (source) {
        obs_sceneitem_t* item = m_scenes.addToScene(source);
        if (item) {
            // The margin is 20 logical pixels, which makes 40 canvas units at a pixel ratio of 2.
            const float at = float(20 * m_view->devicePixelRatioF());
            vec2 pos;
            vec2_set(&pos, at, at);
            obs_sceneitem_set_pos(item, &pos);
        }
        obs_source_update(source, settings);
        // The scene item keeps the source alive from here; if no item could be made, this release
        // lets the source go.
        obs_source_release(source);
    }
    obs_data_release(settings);
}

void ZuVaSourceRegistry::addLogo(const QString& path) {
    if (!m_scenes.current()) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", path.toLocal8Bit().constData());
    obs_data_set_bool(settings, "logo_file", true);
    obs_source_t* source =
        m_scenes.createSource("image_source", ZuVaSceneModel::newName(QStringLiteral("logo")), settings);
    if (source) {
        m_scenes.addToScene(source);
        obs_source_update(source, settings);
        obs_source_release(source);
    }
    obs_data_release(settings);
}

void ZuVaSourceRegistry::setLogo(const QString& path) {
    // The same path again changes nothing, so the images are not reloaded. A new path is kept for
    // the next addLogo() without a path and set on the logos of every listed scene, not just the
    // current one.
    const bool changed = path != m_logoFile;
    m_logoFile = path;
    if (!changed) return;
    for (obs_scene* scene : m_scenes.scenes()) {
        for (obs_sceneitem_t* item : m_scenes.itemsOf(scene)) {
            if (!itemIsLogo(item)) continue;
            obs_source_t* source = obs_sceneitem_get_source(item);
            // This is the source's own settings object with an added reference: edits go straight
            // into it, obs_source_update() makes the source act on them, and the reference must be
            // released.
            obs_data_t* settings = obs_source_get_settings(source);
            obs_data_set_string(settings, "file", path.toUtf8().constData());
            obs_data_set_bool(settings, "logo_file", true);
            obs_source_update(source, settings);
            obs_data_release(settings);
        }
    }
}

// ---- screens --------------------------------------------------------------------------------------

void ZuVaSourceRegistry::desktopRectSettings(obs_data* settings, int desktopId, const QRect& rect) {
    // An id outside the list takes its size from the first screen, and an empty list gives a
    // default MonitorInfo; "display" is still set to the id as given.
    std::vector<MonitorInfo> screens;
    GetMonitors(screens);
    // The insets are taken against the size of the screen named.
    const MonitorInfo screen = desktopId >= 0 && size_t(desktopId) < screens.size() ? screens[size_t(desktopId)]
                               : screens.empty()                                    ? MonitorInfo()
                                                                                    : screens.front();
    // The rectangle is in logical pixels, and the ratio turns it into the device pixels that the
    // screen size is compared with.
    const double ratio = m_view->devicePixelRatioF();
    const double width = double(screen.width), height = double(screen.height);
    qInfo() << "desktop:" << rect << ratio << screen.width << "x" << screen.height;
    obs_data_set_int(settings, "display", desktopId);
    obs_data_set_bool(settings, "show_cursor", true);
    obs_data_set_int(settings, "crop_mode", 1);
    obs_data_set_double(settings, "manual.origin.x", rect.x() * ratio);
    obs_data_set_double(settings, "manual.origin.y", rect.y() * ratio);
    // The size fields hold what is left beyond the rectangle's right and bottom edges.
    // QRect::right() is the last column inside, hence the added 1: on a screen 2880 wide at ratio
    // 2, a rectangle with x 100 and width 200 has right() 299, giving origin 200 and 2880 - 600 =
    // 2280.
    obs_data_set_double(settings, "manual.size.width", width - ratio * (rect.right() + 1));
    obs_data_set_double(settings, "manual.size.height", height - ratio * (rect.bottom() + 1));
}

// Returns an empty name only when there is no current scene. The name comes back even if the
// source could not be made, so getting a name does not prove that the source exists.
QString ZuVaSourceRegistry::addDesktopRect(int desktopId, const QRect& rect) {
    if (!m_scenes.current()) return QString();
    const QString name = ZuVaSceneModel::newName(QStringLiteral("desktoprect"));
    obs_source_t* source = m_scenes.createSource("display_capture", name);
    if (!source) return name;
    obs_sceneitem_t* item = m_scenes.addToScene(source);
    obs_data_t* settings = obs_source_get_settings(source);
    desktopRectSettings(settings, desktopId, rect);
    obs_source_update(source, settings);
    obs_data_release(settings);
    if (item) placeItem(item, false);
    obs_source_release(source);
    return name;
}

// Finds the source by name each time instead of keeping a pointer, so a source that has gone in
// the meantime is simply skipped.
void ZuVaSourceRegistry::updateDesktopRect(const QString& name, int desktopId, const QRect& rect) {
    obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
    if (!source) return;
    obs_data_t* settings = obs_source_get_settings(source);
    desktopRectSettings(settings, desktopId, rect);
    obs_source_update(source, settings);
    obs_data_release(settings);
    obs_source_release(source);
}

// Gives the widget's place relative to its own screen: with a screen starting at 1920,0, a widget
// at global 2020,50 gets 100,50. The index of that screen goes to `screen`, which must not be
// null.
QRect ZuVaSourceRegistry::globalRectOf(QWidget* widget, int* screen) const {
    QScreen* shown = widget->screen();
    *screen = screenIndexOf(widget);
    const QPoint origin = shown ? shown->geometry().topLeft() : QPoint();
    // Taken from the screen's left and top edges.
    return QRect(widget->mapToGlobal(QPoint(0, 0)) - origin, widget->size());
}

void ZuVaSourceRegistry::addWidgetRect(QWidget* widget) {
    if (!widget) return;
    int screen = 0;
    const QRect rect = globalRectOf(widget, &screen);
    // The filter reports later show and resize events, which move the captured area along with the
    // widget.
    widget->installEventFilter(this);
    m_watchedSources[widget] = addDesktopRect(screen, rect);
    // The map and the pending list hold plain pointers, so both must forget a widget when it is
    // destroyed, or a later timer would use a dead one. By then the pointer serves only as a key.
    connect(widget, &QObject::destroyed, this, [this, widget] {
        m_watchedSources.remove(widget);
        m_pendingWidgets.removeAll(widget);
    });
}

bool ZuVaSourceRegistry::eventFilter(QObject* object, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && m_watchedSources.contains(widget) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        // Each event adds one entry and starts one timer of the same delay, so entries are taken
        // in the order they came. The delay lets the geometry settle before it is read. The event
        // itself goes on to the widget as usual.
        m_pendingWidgets.append(widget);
        QTimer::singleShot(m_timings.rectUpdateDelayMs, this, &ZuVaSourceRegistry::updateNextPendingRect);
    }
    return QObject::eventFilter(object, event);
}

void ZuVaSourceRegistry::updateNextPendingRect() {
    // A timer can outlast its entry when the widget was destroyed or unwatched in between, so an
    // empty list is normal here.
    if (m_pendingWidgets.isEmpty()) return;
    QWidget* widget = m_pendingWidgets.takeFirst();
    int screen = 0;
    const QRect rect = globalRectOf(widget, &screen);
    // The rectangle is measured now, not at the event, so several quick resizes all end with the
    // latest geometry.
    updateDesktopRect(m_watchedSources.value(widget), screen, rect);
}

void ZuVaSourceRegistry::addDelayedDesktop(int desktopId, const QString& sourceName) {
    // Only names with a stored rectangle lead to a new source; the others are ignored.
    if (!m_delayedDesktopRects.contains(sourceName)) return;
    const QRect rect = m_delayedDesktopRects.value(sourceName).toRect();
    // The rectangle is captured by value, so later changes to the stored one do not affect this
    // timer. With `this` as context, the call is dropped if the registry is gone by then.
    QTimer::singleShot(m_timings.delayedDesktopMs, this, [this, desktopId, rect] { addDesktopRect(desktopId, rect); });
}

void ZuVaSourceRegistry::addDesktop(int desktopId) {
    if (!m_scenes.current()) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "display", desktopId);
    obs_data_set_bool(settings, "show_cursor", true);
    obs_source_t* source =
        m_scenes.createSource("display_capture", ZuVaSceneModel::newName(QStringLiteral("desktop")), settings);
    if (source) {
        obs_source_update(source, settings);
        if (obs_sceneitem_t* item = m_scenes.addToScene(source)) placeItem(item, false);
        obs_source_release(source);
    }
    obs_data_release(settings);
}

bool ZuVaSourceRegistry::isExistDesktop() {
    // The member is set afresh on each call, so an earlier result never carries over when the
    // scene has changed.
    m_desktopExists = false;
    for (obs_sceneitem_t* item : m_scenes.currentItems())
        if (kindIs(obs_sceneitem_get_source(item), "display_capture")) m_desktopExists = true;
    return m_desktopExists;
}

QMap<QString, QVariant> ZuVaSourceRegistry::desktopInfo() {
    QMap<QString, QVariant> found;
    // Made directly in the engine and not through createSource(), so this short-lived source does
    // not join the model's own sources. It exists only to have its property list read.
    obs_source_t* source = obs_source_create(
        "display_capture", ZuVaSceneModel::newName(QStringLiteral("desktop")).toUtf8().constData(), nullptr, nullptr);
    if (!source) return found;
    forEachListItem(source, "display", OBS_COMBO_FORMAT_INT, [&](obs_property_t* list, size_t n) {
        // The map is keyed by the prefixed screen name, so if two screens had the same name, only
        // the later one would stay.
        found.insert(QStringLiteral("Monitor:") + QString::fromUtf8(obs_property_list_item_name(list, n)),
                     qlonglong(obs_property_list_item_int(list, n)));
    });
    obs_source_remove(source);
    obs_source_release(source);
    return found;
}

// ---- windows --------------------------------------------------------------------------------------

void ZuVaSourceRegistry::addWindow(const QVariant& windowId) {
    // Window ids are filed under the current scene, so without one there is nothing to add to.
    if (!m_scenes.current()) return;
    qInfo() << "windows str:" << windowId.toLongLong();
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "window", windowId.toLongLong());
    obs_data_set_bool(settings, "show_shadow", false);
    obs_source_t* source =
        m_scenes.createSource("window_capture", ZuVaSceneModel::newName(QStringLiteral("windows")), settings);
    if (source) {
        obs_source_update(source, settings);
        if (obs_sceneitem_t* item = m_scenes.addToScene(source)) placeItem(item, false);
        obs_source_release(source);
        // Recorded only once the source exists, so isExistWindow() does not report a window whose
        // source could not be made. forgetWindowOf() takes the entry out again.
        m_windowLists[m_scenes.current()].append(windowId);
    }
    obs_data_release(settings);
}

bool ZuVaSourceRegistry::isExistWindow(const QVariant& windowId) const {
    // Looks at the current scene only; a window captured in another scene counts as absent.
    return m_scenes.current() && m_windowLists.value(m_scenes.current()).contains(windowId);
}

QMap<QString, QVariant> ZuVaSourceRegistry::windowsInfo() {
    QMap<QString, QVariant> found;
    obs_source_t* source =
        obs_source_create("window_capture", ZuVaSceneModel::newName(QString()).toUtf8().constData(), nullptr, nullptr);
    if (!source) return found;
    forEachListItem(source, "window", OBS_COMBO_FORMAT_INT, [&](obs_property_t* list, size_t n) {
        // Keyed by title, so of several windows with the same title the last one listed stays.
        found.insert(QString::fromUtf8(obs_property_list_item_name(list, n)),
                     qlonglong(obs_property_list_item_int(list, n)));
    });
    obs_source_release(source);
    return found;
}

// ---- cameras --------------------------------------------------------------------------------------

void ZuVaSourceRegistry::addCamera(const QString& device, bool chromaKey) {
    const QString green = QCoreApplication::applicationDirPath() + QStringLiteral("/config/green.png");
    const bool hasGreen = QFile::exists(green);
    // The green picture goes in before the camera, so the camera item lies above it and covers it.
    // addPicture() checks for a current scene itself, which is why it can run before the check
    // below.
    if (hasGreen) addPicture(green, true);
    const QString name = ZuVaSceneModel::newName(QStringLiteral("camera"));
    if (!m_scenes.current()) return;
    // Remembered before the source is made, so takeFailedCamera() knows the device even if
    // creation fails.
    m_cameraDevice = device;
    obs_source_t* source = m_scenes.createSource("av_capture_input", name);
    if (!source) return;
    obs_sceneitem_t* item = m_scenes.addToScene(source);
    obs_data_t* settings = obs_source_get_settings(source);
    obs_data_set_string(settings, "device", device.toUtf8().constData());
    obs_source_update(source, settings);
    // Uses the mode last given to setDeinterlaced(), which changes only the cameras already in a
    // scene.
    obs_source_set_deinterlace_mode(source, m_deinterlace ? OBS_DEINTERLACE_MODE_YADIF : OBS_DEINTERLACE_MODE_DISABLE);
    obs_source_update(source, settings);
    obs_data_release(settings);
    if (chromaKey && hasGreen) {
        // A private source is not listed by name, so the same filter name can serve every camera.
        // The camera takes its own reference to the filter, hence the release after adding it.
        if (obs_source_t* filter = obs_source_create_private("chroma_key_filter", "chroma_key_filter_test", nullptr)) {
            obs_source_filter_add(source, filter);
            obs_source_release(filter);
        }
    }
    // With the green picture present, the picture has already used up the scene's first flag, so
    // the camera is forced to be fitted and locked like a first item.
    if (item) placeItem(item, hasGreen);
    obs_source_release(source);
}

QString ZuVaSourceRegistry::cameraMaxResolution(obs_source* camera, int videoWidth) {
    if (!camera) return QString();
    int limit = 1920;
    // Up to a video width of 1280 the camera is limited to 1280 as well, unless full size is on; a
    // wider video allows 1920.
    if (videoWidth <= 1280) limit = m_cameraFullSize ? 1920 : 1280;
    QList<QPair<int, int>> passing;
    forEachListItem(camera, "resolution", OBS_COMBO_FORMAT_STRING, [&](obs_property_t* list, size_t n) {
        // Entries look like "1280x720"; text that does not split into exactly two parts is
        // skipped.
        const QStringList parts = QString::fromUtf8(obs_property_list_item_string(list, n)).split('x');
        if (parts.size() != 2) return;
        const int width = parts[0].toInt(), height = parts[1].toInt();
        if (!m_cameraWidthUnlimited && width > limit) return;
        // At the 1280 limit only the 16:9 mode of that width passes. From 640x480, 1280x720,
        // 1280x960 and 1920x1080, the last two drop out and 1280x720 is the result.
        if (limit == 1280 && width == 1280 && height != 720) return;
        passing.append({width, height});
    });
    // Pairs sort by width and then by height as numbers, so the last one is the widest, and the
    // tallest of that width. Sorting the texts would put "640x480" after "1280x720".
    std::sort(passing.begin(), passing.end());
    QStringList texts;
    for (const auto& each : passing) texts << QStringLiteral("%1x%2").arg(each.first).arg(each.second);
    qInfo() << "camera resolutions:" << texts;
    return texts.isEmpty() ? QString() : texts.last();
}

// The formats come back in the engine's order; a null camera or a missing list gives an empty
// result.
QList<int> ZuVaSourceRegistry::cameraVideoFormats(obs_source* camera) {
    QList<int> formats;
    if (!camera) return formats;
    forEachListItem(camera, "video_format", OBS_COMBO_FORMAT_INT,
                    [&](obs_property_t* list, size_t n) { formats << int(obs_property_list_item_int(list, n)); });
    return formats;
}

QMap<QString, QVariant> ZuVaSourceRegistry::camerasInfo() {
    QMap<QString, QVariant> found;
    obs_source_t* source = obs_source_create("av_capture_input",
                                             ZuVaSceneModel::newName(QString()).toUtf8().constData(), nullptr, nullptr);
    if (!source) return found;
    forEachListItem(source, "device", OBS_COMBO_FORMAT_STRING, [&](obs_property_t* list, size_t n) {
        const QString name = QString::fromUtf8(obs_property_list_item_name(list, n));
        // Maps the shown name to the device id that addCamera() expects. Entries without a name
        // are left out.
        if (!name.isEmpty()) found.insert(name, QString::fromUtf8(obs_property_list_item_string(list, n)));
    });
    obs_source_release(source);
    return found;
}

bool ZuVaSourceRegistry::takeFailedCamera(QString* name) {
    // The remembered device works as a one-time mark: without it nothing is reported.
    if (m_cameraDevice.isEmpty()) return false;
    if (obs_source_t* source = obs_get_source_by_name(m_cameraDevice.toUtf8().constData())) {
        obs_source_remove(source);
        obs_source_release(source);
    }
    const QMap<QString, QVariant> cameras = camerasInfo();
    name->clear();
    // Looks up the shown name by its device id. If the device is no longer listed, the name stays
    // empty while the result is still true.
    for (auto it = cameras.begin(); it != cameras.end(); ++it) {
        if (it.value().toString() == m_cameraDevice) {
            *name = it.key();
            break;
        }
    }
    // Cleared so that a second call returns false until addCamera() runs again.
    m_cameraDevice.clear();
    return true;
}

// ---- pictures, texts, video files -----------------------------------------------------------------

void ZuVaSourceRegistry::addPicture(const QString& path, bool first) {
    if (!m_scenes.current()) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", path.toLocal8Bit().constData());
    obs_source_t* source =
        m_scenes.createSource("image_source", ZuVaSceneModel::newName(QStringLiteral("image")), settings);
    if (source) {
        obs_source_update(source, settings);
        // With `first` set, the picture is fitted and locked even when the scene already has
        // items; addCamera() uses this for its backdrop.
        if (obs_sceneitem_t* item = m_scenes.addToScene(source)) placeItem(item, first);
        obs_source_release(source);
    }
    obs_data_release(settings);
}

void ZuVaSourceRegistry::addText(const QString& text, const QFont& font, const QColor& color) {
    if (!m_scenes.current()) return;
    obs_source_t* source = m_scenes.createSource("text_ft2_source", ZuVaSceneModel::newName(QStringLiteral("text")));
    if (!source) return;
    // Texts do not pass through placeItem(): they get a fixed starting position, and the scene's
    // first flag, the lock and the current item stay as they were.
    if (obs_sceneitem_t* item = m_scenes.addToScene(source)) {
        vec2 pos;
        vec2_set(&pos, 200.0f, 200.0f);
        obs_sceneitem_set_pos(item, &pos);
    }
    obs_data_t* fontData = obs_data_create();
    obs_data_set_string(fontData, "face", font.family().toUtf8().constData());
    obs_data_set_string(fontData, "style", font.styleName().toUtf8().constData());
    obs_data_set_int(fontData, "size", font.pointSize());
    // One bit for each style: 1 for weights above Medium, 2 for italic or oblique, 4 for
    // underline, 8 for strike-out. A bold underlined font gives 1 + 4 = 5.
    int flags = 0;
    if (font.weight() > QFont::Medium) flags |= 1;
    if (font.style() != QFont::StyleNormal) flags |= 2;
    if (font.underline()) flags |= 4;
    if (font.strikeOut()) flags |= 8;
    obs_data_set_int(fontData, "flags", flags);
    obs_data_t* settings = obs_source_get_settings(source);
    // The settings take their own reference to the font object, so the local one is still released
    // below.
    obs_data_set_obj(settings, "font", fontData);
    obs_data_set_string(settings, "text", text.toUtf8().constData());
    obs_data_set_int(settings, "color1", QColorToInt(color));
    obs_source_update(source, settings);
    obs_data_release(settings);
    obs_data_release(fontData);
    obs_source_release(source);
    // Done here because placeItem(), which otherwise raises the logos, is not used for texts.
    m_scenes.moveLogosToTop();
}

bool ZuVaSourceRegistry::addVideo(const QString& path, bool useVlc) {
    if (!m_scenes.current()) return false;
    const QString name = ZuVaSceneModel::newName(QStringLiteral("video"));
    // VLC is used only when it is both wanted and available as a source kind; otherwise the FFmpeg
    // source plays the file. The two kinds read different setting names, so each branch fills its
    // own.
    const bool vlc = useVlc && obs_source_is_exist("vlc_source");
    obs_data_t* settings = obs_data_create();
    if (vlc) {
        obs_data_set_bool(settings, "loop", true);
        obs_data_set_bool(settings, "loop_obs", true);
        obs_data_set_string(settings, "playback_behavior", "pause_unpause");
        obs_data_array_t* playlist = obs_data_array_create();
        obs_data_t* entry = obs_data_create();
        obs_data_set_string(entry, "value", path.toUtf8().constData());
        // The array holds its own reference to the entry, and the settings hold one to the array,
        // so the local ones are released right after being handed over.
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
    // The callbacks are part of the settings given at creation, so they are in place before the
    // first update below.
    obs_data_set_ffmpeg_audio_frame_callback(settings, mediaAudioFrame);
    obs_source_t* source = m_scenes.createSource(vlc ? "vlc_source" : "ffmpeg_source", name, settings);
    // The source keeps its own settings object, so this one is released before the result is even
    // checked.
    obs_data_release(settings);
    if (!source) return false;
    obs_data_t* own = obs_source_get_settings(source);
    obs_source_update(source, own);
    obs_data_release(own);
    if (obs_sceneitem_t* item = m_scenes.addToScene(source)) placeItem(item, false);
    obs_source_release(source);
    return true;
}

void ZuVaSourceRegistry::setDeinterlaced(bool on) {
    // An unchanged value returns early, which spares every camera a needless update.
    if (on == m_deinterlace) return;
    m_deinterlace = on;
    for (obs_scene* scene : m_scenes.scenes()) {
        for (obs_sceneitem_t* item : m_scenes.itemsOf(scene)) {
            obs_source_t* source = obs_sceneitem_get_source(item);
            // Cameras in all listed scenes are changed, not just those in the current one; other
            // kinds are left alone.
            if (!kindIs(source, "av_capture_input")) continue;
            obs_source_set_deinterlace_mode(source, on ? OBS_DEINTERLACE_MODE_YADIF : OBS_DEINTERLACE_MODE_DISABLE);
            obs_data_t* settings = obs_source_get_settings(source);
            obs_source_update(source, settings);
            obs_data_release(settings);
        }
    }
}

void ZuVaSourceRegistry::toggleWatchedActive() {
    // The active children hang on the current scene's source, so without a scene there is no
    // parent to use.
    if (!m_scenes.current()) return;
    obs_source_t* parent = obs_scene_get_source(m_scenes.current());
    for (const QString& name : qAsConst(m_watchedSources)) {
        obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
        if (!source) continue;
        // Each source is switched by its own present state, so a mix of active and inactive ones
        // is swapped rather than made equal.
        if (obs_source_active(source))
            obs_source_remove_active_child(parent, source);
        else
            obs_source_add_active_child(parent, source);
        obs_source_release(source);
    }
}

// ---- raw frame source -----------------------------------------------------------------------------

void ZuVaSourceRegistry::forgetRawSource(obs_scene* scene) {
    m_rawSourceNames.remove(scene);
    // take() also removes the map entry, so the freed frame cannot be found again, and a second
    // call for the same scene does nothing.
    obs_source_frame* frame = m_rawFrames.take(scene);
    if (!frame) return;
    // The planes are still null if no frame ever came, which bfree() accepts. They come from the
    // engine's allocator and must go back to it.
    for (int plane = 0; plane < 3; ++plane) bfree(frame->data[plane]);
    bfree(frame);
}

void ZuVaSourceRegistry::addRawSource() {
    obs_scene* scene = m_scenes.current();
    if (!scene) return;
    const QString name = ZuVaSceneModel::newName(QStringLiteral("yuv_source"));
    // Each scene has at most one raw frame on record, so the former buffers are freed before a new
    // one takes their place in the map.
    forgetRawSource(scene);
    m_rawSourceNames[scene] = name;
    // The memory must be zeroed: setRawFrame() takes a size of 0 by 0 as the sign that the planes
    // still have to be allocated.
    m_rawFrames[scene] = static_cast<obs_source_frame*>(bzalloc(sizeof(obs_source_frame)));
    obs_source_t* source = m_scenes.createSource("rawdata_source", name);
    if (!source) return;
    obs_sceneitem_t* item = m_scenes.addToScene(source);
    if (item) {
        // Same steps as a first item in placeItem(), but without looking at the flag: raw video is
        // fitted to the canvas and locked even in a scene that already has items.
        obs_sceneitem_select(item, true);
        m_scenes.fitSelected(OBS_BOUNDS_SCALE_INNER);
        obs_sceneitem_select(item, false);
        m_scenes.setItemFirst(false);
        ZuVaSceneModel::setItemLocked(item, true);
    }
    obs_source_release(source);
    m_scenes.moveLogosToTop();
}

void ZuVaSourceRegistry::setRawFrame(const QByteArray& data, int width, int height) {
    // Without a current scene, or before addRawSource() has run for it, there is no frame and the
    // data is ignored.
    obs_source_frame* frame = m_rawFrames.value(m_scenes.current());
    // The planes are allocated once for 1920 by 1080, so these limits are what keeps the copies
    // below inside them.
    if (!frame || width > 1920 || height > 1080 || width <= 0 || height <= 0) return;
    const qint64 needed = VideoFrame::requiredSize(width, height);
    // Checked before any copy, because memcpy() would otherwise read past the end of the data.
    if (data.size() < needed) {
        qWarning() << "yuv frame of" << width << "x" << height << "needs" << needed << "bytes, got" << data.size()
                   << ": dropped";
        return;
    }
    if (frame->width == 0 && frame->height == 0) {
        // Planes for the largest frame, reused for every frame.
        frame->data[0] = static_cast<uint8_t*>(bmalloc(1920 * 1080));
        frame->data[1] = static_cast<uint8_t*>(bmalloc(1920 * 1080 / 4));
        frame->data[2] = static_cast<uint8_t*>(bmalloc(1920 * 1080 / 4));
    }
    // The data holds the full luma plane followed by two chroma planes of a quarter of its size.
    // For 1280 by 720 the luma takes 921600 bytes, the first chroma plane starts there with 230400
    // bytes, and the second starts at 1152000.
    const size_t luma = size_t(width) * size_t(height);
    std::memcpy(frame->data[0], data.constData(), luma);
    std::memcpy(frame->data[1], data.constData() + luma, luma / 4);
    std::memcpy(frame->data[2], data.constData() + luma + luma / 4, luma / 4);
    // Rows are packed without padding, so the line sizes follow the current width and not the
    // width the planes were allocated for. They are set each time because the size may change
    // between frames.
    frame->linesize[0] = uint32_t(width);
    frame->linesize[1] = uint32_t(width / 2);
    frame->linesize[2] = uint32_t(width / 2);
    // A size other than zero also marks the planes as allocated for the next call.
    frame->width = uint32_t(width);
    frame->height = uint32_t(height);
    frame->format = VIDEO_FORMAT_I420;
    frame->timestamp = 0;
    // Fills in the matrix and range for BT.601 limited-range video, by which the frame's colours
    // are converted.
    video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, frame->color_matrix, frame->color_range_min,
                                frame->color_range_max);
    // The source is looked up by the name kept for this scene; if it has gone, the frame stays
    // filled but is not shown.
    obs_source_t* source = obs_get_source_by_name(m_rawSourceNames.value(m_scenes.current()).toUtf8().constData());
    if (!source) return;
    obs_source_yuv_frame(source, frame);
    obs_source_release(source);
}

QSize ZuVaSourceRegistry::rawFrameSize() const {
    const obs_source_frame* frame = m_rawFrames.value(m_scenes.current());
    // A scene without a raw source gives an invalid size of -1 by -1, while one still waiting for
    // its first frame gives 0 by 0.
    return frame ? QSize(int(frame->width), int(frame->height)) : QSize();
}

bool ZuVaSourceRegistry::rawFrameAllocated() const {
    const obs_source_frame* frame = m_rawFrames.value(m_scenes.current());
    // Becomes true with the first accepted frame, since addRawSource() makes only the frame
    // header.
    return frame && frame->data[0];
}

void ZuVaSourceRegistry::setRawSize(int width, int height) {
    m_rawWidth = width;
    m_rawHeight = height;
    obs_source_t* source = obs_get_source_by_name("yuv_source");
    if (!source) return;
    obs_data_t* settings = obs_source_get_settings(source);
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    obs_data_release(settings);
    obs_source_release(source);
}

// ---- video files ----------------------------------------------------------------------------------

bool ZuVaSourceRegistry::isExistVideo() {
    // Set afresh on each call from the current scene's items; media in other scenes does not
    // count.
    m_videoFileExists = false;
    for (obs_sceneitem_t* item : m_scenes.currentItems())
        if (isMediaKind(kindOf(obs_sceneitem_get_source(item)))) m_videoFileExists = true;
    return m_videoFileExists;
}

bool ZuVaSourceRegistry::isVideoPlaying() {
    // Stays false when the scene has no media item, so false can mean either paused or absent.
    m_videoPlaying = false;
    for (obs_sceneitem_t* item : m_scenes.currentItems()) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        if (isMediaKind(kindOf(source))) m_videoPlaying = !obs_source_is_pause(source);
    }
    return m_videoPlaying;
}

// Matches by source name among the current scene's items; an unknown name does nothing.
void ZuVaSourceRegistry::pauseVideo(const QString& name, bool pause) {
    for (obs_sceneitem_t* item : m_scenes.currentItems()) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        if (nameOf(source) == name) obs_source_pause(source, pause);
    }
}

void ZuVaSourceRegistry::seekVideo(const QString& name, int pos) {
    for (obs_sceneitem_t* item : m_scenes.currentItems()) {
        obs_source_t* source = obs_sceneitem_get_source(item);
        // As in pauseVideo(), only the current scene is searched. The position is passed to the
        // engine unchanged, so the caller has to keep it within the file.
        if (nameOf(source) != name) continue;
        qInfo() << "seeek";
        obs_source_seek(source, pos);
    }
}
