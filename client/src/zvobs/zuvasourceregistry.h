#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <functional>

#include "zvobs/zuvapreviewtypes.h"

class QWidget;
class ZuVaSceneModel;
struct obs_data;
struct obs_scene;
struct obs_scene_item;
struct obs_source;
struct obs_source_frame;

// The periods of the preview widget.
struct ZuVaPreviewTimings {
    int rectUpdateDelayMs = 200;  // a watched widget's region follows this long after its event
    int delayedDesktopMs = 300;   // a delayed screen region is added this much later
};

// The capture sources the preview widget adds to its current scene (screens and screen regions,
// watched widgets, windows, cameras, pictures, texts, video files, the logo and the raw frame
// source), with what it keeps per kind: the window lists per scene, the widgets whose region a
// source follows, the camera last opened, the raw frame per scene. GUI thread only.
class ZuVaSourceRegistry : public QObject {
    Q_OBJECT
public:
    using Timings = ZuVaPreviewTimings;
    // Makes a newly placed item the selected one.
    using Select = std::function<void(obs_scene_item* item)>;

    // `view` is the preview widget (it outlives the registry): its pixel ratio places sources;
    // `select` selects a placed item.
    ZuVaSourceRegistry(QWidget* view, ZuVaSceneModel& scenes, const Timings& timings, Select select);
    ~ZuVaSourceRegistry() override;

    // A new item: fitted, locked and the scene's first when it is the scene's first (or `forceFirst`),
    // else selected; logos stay on top.
    void placeItem(obs_scene_item* item, bool forceFirst);
    // What a scene going away leaves: its raw frame and its window list.
    void forgetScene(obs_scene* scene);
    void forgetAll();
    // A source going away: widgets whose region it followed are watched no more.
    void unwatch(const QString& sourceName);
    // A window capture removed from the current scene leaves its window list.
    void forgetWindowOf(obs_source* source);

    // Logo.
    void addLogo();
    void addLogo(const QString& path);
    void setLogo(const QString& path);
    QString logo() const { return m_logoFile; }

    // Screens and regions.
    QString addDesktopRect(int desktopId, const QRect& rect);
    void updateDesktopRect(const QString& name, int desktopId, const QRect& rect);
    void addWidgetRect(QWidget* widget);
    // The oldest watched widget that showed or resized since: its region follows.
    void updateNextPendingRect();
    QHash<QWidget*, QString> watchedWidgets() const { return m_watchedSources; }
    void setDelayedDesktopRects(const QMap<QString, QVariant>& rects) { m_delayedDesktopRects = rects; }
    void addDelayedDesktop(int desktopId, const QString& sourceName);
    void addDesktop(int desktopId);
    bool isExistDesktop();
    void setIsExistDesktop(bool exist) { m_desktopExists = exist; }
    QMap<QString, QVariant> desktopInfo();

    // Windows.
    void addWindow(const QVariant& windowId);
    bool isExistWindow(const QVariant& windowId) const;
    QMap<QString, QVariant> windowsInfo();

    // Cameras.
    void addCamera(const QString& device, bool chromaKey);
    // The largest resolution allowed for an output of `videoWidth`.
    QString cameraMaxResolution(obs_source* camera, int videoWidth);
    QList<int> cameraVideoFormats(obs_source* camera);
    void setCameraIsMax(bool on) { m_cameraFullSize = on; }
    void setCameraPIsMax(bool on) { m_cameraWidthUnlimited = on; }
    QMap<QString, QVariant> camerasInfo();
    // The camera last opened failed: its source goes; true with its listed name when there was one.
    bool takeFailedCamera(QString* name);

    // Pictures, texts, video files.
    void addPicture(const QString& path, bool first);
    void addText(const QString& text, const QFont& font, const QColor& color);
    // True when the video's source was made and placed.
    bool addVideo(const QString& path, bool useVlc);
    void setDeinterlaced(bool on);
    // Switches the watched widgets' sources between active and not.
    void toggleWatchedActive();

    // Raw frame source of the current scene.
    void addRawSource();
    void setRawFrame(const QByteArray& data, int width, int height);
    void setRawSize(int width, int height);
    QSize rawFrameSize() const;
    bool rawFrameAllocated() const;

    // Video files of the current scene.
    bool isExistVideo();
    void setIsExistVideo(bool exist) { m_videoFileExists = exist; }
    bool isVideoPlaying();
    void setIsVideoPlaying(bool playing) { m_videoPlaying = playing; }
    void pauseVideo(const QString& name, bool pause);
    void seekVideo(const QString& name, int pos);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void forgetRawSource(obs_scene* scene);
    QRect globalRectOf(QWidget* widget, int* screen) const;
    void desktopRectSettings(obs_data* settings, int desktopId, const QRect& rect);

    QWidget* const m_view;
    ZuVaSceneModel& m_scenes;
    const Timings m_timings;
    const Select m_select;
    QString m_logoFile;
    QHash<QWidget*, QString> m_watchedSources;
    QList<QWidget*> m_pendingWidgets;
    QMap<QString, QVariant> m_delayedDesktopRects;
    QMap<obs_scene*, QVariantList> m_windowLists;
    QString m_cameraDevice;
    bool m_cameraFullSize = false, m_cameraWidthUnlimited = false;
    bool m_deinterlace = false;
    bool m_desktopExists = false, m_videoFileExists = false, m_videoPlaying = false;
    int m_rawWidth = 0, m_rawHeight = 0;
    QHash<obs_scene*, QString> m_rawSourceNames;
    QHash<obs_scene*, obs_source_frame*> m_rawFrames;
};
