#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zvobs/zuvapreviewtypes.h"
#include "zvobs/zuvasourceregistry.h"
#include "zvobs/zuvataphub.h"

class QMenu;
class ZuvaOutput;
class ZuVaOutputOwner;
class ZuVaSceneModel;
class ZvObsRecorder;
class ZvObsVideoTool;
struct gs_vertex_buffer;
struct vec2;
struct vec3;
struct obs_display;
struct obs_scene;
struct obs_scene_item;
struct obs_source;
struct obs_source_audio;

// Vertical sync of the window server, off while a preview widget exists: nothing to switch on X11.
void EnableOSXVSync(bool enable);

// The one widget through which the client composes pictures with the capture engine: it owns the
// engine's video set-up, keeps the scenes it made with one current scene, adds capture sources to
// that scene, draws the engine's main view into its native window once a display exists, hands the
// composed frames and sound out, takes frames and sound in, controls video-file playback and forwards
// recording and streaming to its own in-process recording output.
//
// Its parts, each with one job, as the widget makes them: the scene model (scenes, current item, the
// sources it made, placement of selected items), the source registry (capture sources by kind), the
// tap hub (frames and sound out and in, on the engine's threads) and the output owner (recording and
// streaming). The widget itself keeps the engine's video set-up, drawing and pointer input, and
// passes its public calls on to the part that does the job.
class ZuVaPreviewWidget : public QWidget {
    Q_OBJECT
public:
    using Timings = ZuVaPreviewTimings;

    // Allocated through the engine's allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer);

    // Sets the engine video up; throws the text "Failed to initialize video" when the engine refuses it.
    ZuVaPreviewWidget(const QColor& color, const ZvVideoInfo& info, OBSMode mode, QWidget* parent = nullptr,
                      const Timings& timings = Timings());
    // Prepares the widget only; initObs() sets the engine up.
    explicit ZuVaPreviewWidget(OBSMode mode, QWidget* parent = nullptr, const Timings& timings = Timings());
    ~ZuVaPreviewWidget() override;

    void initObs(const QColor& color, const ZvVideoInfo& info);
    void ZuVaPreviewInit();
    // Starts the shared engine start-up when none has run; true unless the first one failed.
    static bool initObsModules();
    static bool isCanObs();
    void InitPrimitives();
    void CreateDefaultScene();
    void setVideoInfo(const ZvVideoInfo& info) { m_videoInfo = info; }
    ZvVideoInfo getVideoInfo() const { return m_videoInfo; }
    void changedVideoInfo(const ZvVideoInfo& info);
    void ResizePreview(unsigned int cx, unsigned int cy);
    static void RenderMain(void* data, unsigned int cx, unsigned int cy);
    void setObsLogHandle(void (*handler)(int, const char*, va_list, void*), void* param);
    OBSMode mode() const { return m_mode; }

    // The preview placement (device pixels) and scale.
    QRect previewRect() const { return QRect(m_previewX, m_previewY, m_previewCX, m_previewCY); }
    float previewScale() const { return m_previewScale; }
    // Whether the engine draws into the widget, and how many frames it has drawn.
    bool hasDisplay() const { return m_display != nullptr; }
    int renderedFrames() const { return m_renderedFrames; }

    // Pointer editing in base pixels of the canvas.
    vec2 GetMouseEventPos(QMouseEvent* event) const;
    obs_scene_item* GetItemAtPos(const vec2& pos, bool selectBelow) const;
    bool SelectedAtPos(const vec2& pos) const;
    void DoSelect(const vec2& pos);
    void SetSelectItem(obs_scene_item* item);
    // The stretch handle under a point (logical pixels from the picture's corner); 0 for none.
    void GetStretchHandleData(const vec2& pos);
    void StretchItem(const vec2& pos);
    void SnapStretchingToScreen(vec3& tl, vec3& br);
    int stretchHandle() const { return m_stretchHandle; }

    // Scenes.
    obs_scene* addScene(bool withLogo);
    void removeScene(obs_scene* scene, bool switchToOther);
    void clearAllScenes();
    void clearScenes();
    obs_scene* getCurrentScene() const;
    QList<obs_scene*> scenes() const;
    void SetCurrentScene(obs_scene* scene);
    void changeCurrentScene(obs_scene* scene);
    void setSceneLocked(bool locked);
    bool getSceneIsLocked() const;
    void setSceneItemFirst(bool first);
    bool getSceneItemFirst() const;
    void setItemLocked(obs_scene_item* item, bool locked);
    bool getItemIsLocked(obs_scene_item* item) const;
    obs_scene_item* getCurrentItem() const;

    // Logo.
    void addLogo();
    void addLogo(const QString& path);
    void setLogo(const QString& path);
    QString getLogo() const;
    void LogoSourceMoveTop();

    void Nudge(int distance, MoveDir dir);
    void setDeinterlaced(bool on);
    void mainHide();
    void mainShow();

    // Recording and streaming through the recording output.
    void startRecord(const QString& path, int level);
    void startRecord(const QString& path, void* window, const QString& title, const QSize& size, int level, bool flag);
    void startWholeStream(int level, void* window, const QString& title, const QString& addr, const QString& key,
                          bool auth, const QString& user, const QString& passwd, bool desktop);
    void setOffset(int left, int right, int top, int bottom);
    void updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                           const QString& username, const QString& password);
    void setMacId(const QString& id);
    void changeWidget(void* window);
    void changeGame(const QString& title);
    void changeDesktop(int id);
    void setRecorder(ZvObsRecorder* recorder);
    ZuvaOutput* output() const;

    // Frame taps.
    void startGetVideo();
    void stopGetVideo();
    bool isGetVideo() const;
    void startGetVideoImage();
    void stopGetVideoImage();
    bool isVideoImageDisconnect() const;
    void startGetThumbVideo();
    void stopGetThumbVideo();
    bool isThumbDisconnect() const;
    void startGetWholeVideo(bool data);
    void stopGetWholeVideo();
    bool isWholeDisconnect() const;
    void setThumbVideoInfo(const ZvThumbVideoInfo& info) { m_thumbInfo = info; }
    using YuvCallback = ZuVaTapHub::YuvCallback;
    void setYuvCallback(YuvCallback fn, void* user);
    void removeYuvCallback();
    QSize getVideoSize() const { return QSize(m_videoInfo.width, m_videoInfo.height); }
    QSize getWholeVideoSize() const { return getVideoSize(); }
    int getVideoHeight() const { return m_videoInfo.height; }
    QSize getThumbVideoSize() const { return QSize(m_thumbInfo.width, m_thumbInfo.height); }
    int getThumbVideoHeight() const { return m_thumbInfo.height; }
    void setVideoData(const QByteArray& data);
    void setVideoImage(const QImage& image) { emit videoImageChanged(image); }
    void setThumbVideoData(const QByteArray& data);
    void setThumbVideoImage(const QImage& image) { emit thumbVideoImageChanged(image); }
    void setWholeVideoImage(const QImage& image) { emit wholeVideoImageChanged(image); }
    // Tapped I420 frames replaced in the mailbox before the GUI thread took them.
    std::uint64_t droppedVideoFrames() const;
    // Tapped pictures replaced before the GUI thread took them.
    std::uint64_t droppedImages() const;
    // Frames the thumbnail picture tap has seen.
    std::uint64_t thumbFramesSeen() const;
    // The current scene's raw frame: its size, and whether its planes are allocated.
    QSize rawFrameSize() const;
    bool rawFrameAllocated() const;

    // Raw source.
    void addYuvWidget();
    void setYuv(const QByteArray& data, int width, int height);
    void setYuvSize(int width, int height);

    // Sound.
    QString addAudioSource();
    void destroyAudioSource(const QString& name);
    void setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels, int fromEngine,
                      const obs_source_audio* engineAudio);
    void setTimeAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels, int third,
                          unsigned long long timestamp);
    void startGetAudio() {}
    void stopGetAudio();
    void resetAudio();
    void ResetAudioDevice(const char* kind, const char* deviceId, const char* name, int channel);
    int getSpaceChannel() const;
    // The time stamp of the named PCM source's last block (ns); -1 when it has none.
    long long pcmTimestamp(const QString& name) const;

    // Capture sources.
    void addPPTWidgetRect(QWidget* widget);
    void addDesktop(int desktopId);
    bool isExistDesktop();
    void setIsExistDesktop(bool exist);
    QMap<QString, QVariant> getDesktopInfo();
    void addWindows(const QVariant& windowId);
    bool isExistWindow(const QVariant& windowId) const;
    QMap<QString, QVariant> getWindowsInfo();
    void addCamera(const QString& device, bool chromaKey, bool = false, int = 0, int = 0);
    QString getCameraMaxResolution(obs_source* camera);
    QList<int> getCameraVideoFormat(obs_source* camera);
    void setCameraIsMax(bool on);
    void setCameraPIsMax(bool on);
    QMap<QString, QVariant> getCamerasInfo();
    void addPicture(const QString& path, bool first);
    void addText(const QString& text, const QFont& font, const QColor& color);
    void addVideo(const QString& path, bool useVlc);
    void setDelayedDesktopRects(const QMap<QString, QVariant>& rects);
    QHash<QWidget*, QString> watchedWidgets() const;

    // Media playback.
    bool isVideoStarted(const QString& name);
    bool getVideoIsStarted() const { return m_videoStarted; }
    int getVideoPos() const { return m_videoPos; }
    QString getVideoSourceName() const { return m_videoSourceName; }
    bool isExistVideo();
    void setIsExistVideo(bool exist);
    bool isVideoStarted();
    void setIsVideoStarted(bool playing);
    void updateVideoToolItem();
    void updateScenec();
    ZvObsVideoTool* videoTool() const { return m_videoTool; }
    bool videoToolArmed() const { return m_toolArmed; }
    QRect videoToolRect() const { return m_toolRect; }

signals:
    void videoDataChanged(QByteArray data, int width, int height);
    void videoImageChanged(QImage image);
    void thumbVideoDataChanged(QByteArray data, int width, int height);
    void thumbVideoImageChanged(QImage image);
    void wholeVideoImageChanged(QImage image);
    void doubleClicked();
    void openCameraFailed(QString cameraName);
    void audioFrameCallback(int samplerate, int channel, int nb_sample, int format, QByteArray frame);
    void recordeFailed(QString error);
    void streamFailed(QString error);
    void videoToolShow(bool isShow);
    void videoToolPosChanged(int pos, int duration);
    void videoIsStarted(bool isStarted);
    void recordeSuccess();
    void streamSuccess();

public slots:
    void addWin7Desktop(int desktopId, QString sourceName);
    QString addDesktopRect(int desktopId, QRect rect, bool isWin7 = false, QString sourceName = QString());
    void updateDesktopRect(QString name, int desktopId, QRect rect);
    void stopRecorde();
    void stopWholeStream();
    void startAndStopStream();
    void Slot_StreamResult(int type, int code) {
        Q_UNUSED(type);
        Q_UNUSED(code);
    }
    void on_preview_customContextMenuRequested(QPoint pos);
    void on_actionRemoveSource_triggered();
    void on_actionResetTransform_triggered();
    void on_actionRotate90CW_triggered();
    void on_actionRotate90CCW_triggered();
    void on_actionRotate180_triggered();
    void on_actionFlipHorizontal_triggered();
    void on_actionFlipVertical_triggered();
    void on_actionFitToScreen_triggered();
    void on_actionStretchToScreen_triggered();
    void on_actionCenterToScreen_triggered();
    void on_actionMoveUp_triggered();
    void on_actionMoveDown_triggered();
    void on_actionMoveToTop_triggered();
    void on_actionMoveToBottom_triggered();
    void onStartVideo(bool start);
    // `pos` in milliseconds.
    void onVideoSeekChanged(int pos);
    void getVideoStarted();
    void NudgeUp() { Nudge(1, MoveDir::Up); }
    void NudgeDown() { Nudge(1, MoveDir::Down); }
    void NudgeLeft() { Nudge(1, MoveDir::Left); }
    void NudgeRight() { Nudge(1, MoveDir::Right); }
    void onPlayCallBack(int pos, int duration, QString input);
    void onSliderPosChanged(QString input, int x, int y, int width, int height);
    void onOpenCameraFailed();
    void onUpdateRectSize();
    void onSetCameraPassword();

protected:
    QPaintEngine* paintEngine() const override { return nullptr; }
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void prepareWidget();
    void makeParts();
    void connectParts(bool full);
    void createVideoTool();
    void CreateDisplay();
    void resetVideoOrThrow();
    void DrawBackdrop(float cx, float cy);
    void DrawSceneEditing();
    void drawSelection(obs_scene_item* item);
    void mediaBoxPass(obs_scene* scene);
    void reportMediaBox(obs_scene_item* item);
    void dragSelected(QMouseEvent* event);

    const Timings m_timings;
    // The parts: made by the first constructor, or by initObs() after the second.
    std::unique_ptr<ZuVaSceneModel> m_scenes;
    std::unique_ptr<ZuVaSourceRegistry> m_sources;
    std::unique_ptr<ZuVaOutputOwner> m_output;
    std::unique_ptr<ZuVaTapHub> m_taps;

    obs_display* m_display = nullptr;
    std::atomic<int> m_previewX{0}, m_previewY{0}, m_previewCX{0}, m_previewCY{0};
    std::atomic<int> m_deviceWidth{0}, m_deviceHeight{0};
    std::atomic<int> m_renderedFrames{0};
    std::atomic<float> m_previewScale{0};
    gs_vertex_buffer* m_box = nullptr;
    QColor m_backgroundColor;
    ZvVideoInfo m_videoInfo;
    ZvThumbVideoInfo m_thumbInfo;
    OBSMode m_mode;
    bool m_hasNvenc = false;
    bool m_hasVlc = false;

    // Pointer state: base pixels.
    bool m_mouseDown = false, m_mouseMoved = false, m_mouseOverSelected = false;
    float m_startX = 0, m_startY = 0, m_lastMoveX = 0, m_lastMoveY = 0;
    // Stretch state: the item (one reference), its handle, its size at the press, and the turns and
    // moves between its own and the canvas's pixels (column-major 4 x 4).
    obs_scene_item* m_stretchItem = nullptr;
    int m_stretchHandle = 0;
    float m_stretchWidth = 0, m_stretchHeight = 0;
    float m_itemToScreen[16] = {}, m_screenToItem[16] = {};

    // Video file playback through the video tool.
    QString m_videoSourceName;
    bool m_toolArmed = false;
    QRect m_toolRect;
    ZvObsVideoTool* m_videoTool = nullptr;
    bool m_videoStarted = false;
    int m_videoPos = 0;
};

static_assert(ZuVaPreviewWidget::Timings{}.rectUpdateDelayMs == 200, "watched widget followed after 200 ms");
static_assert(ZuVaPreviewWidget::Timings{}.delayedDesktopMs == 300, "delayed region after 300 ms");
