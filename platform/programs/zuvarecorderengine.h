// The recorder's use of the capture engine: one recording at a time of a screen or a window at
// 1280x720, 15 frames/s, H.264 + AAC into an FLV file, with the client's audio sources and the
// chosen speaker mixed into the one audio track.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>

struct obs_source;
struct obs_scene;
struct obs_scene_item;
struct obs_encoder;
struct obs_output;

namespace zvrecorder {

struct Crop {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct RecordSettings {
    QString path;          // output file
    int level = 1;         // 0/1/2: 1000/1200/1500 kbit/s; other levels: the encoder's own rate
    bool desktop = false;  // a screen (by index) rather than a window (by title)
    int desktopIndex = 0;
    QString title;  // window title when not a desktop
    Crop crop;
    QString logoPath;  // drawn in the top right corner when the file exists
    QString speaker;   // speaker device; empty: the default output
};

// Output bit rate by quality level; 0 for levels that keep the encoder's own.
int bitrateForLevel(int level);

class RecorderEngine {
public:
    // Started/stopped reports come on an engine thread: code 0 is success.
    using Report = std::function<void(int code)>;

    RecorderEngine();
    ~RecorderEngine();
    RecorderEngine(const RecorderEngine&) = delete;
    RecorderEngine& operator=(const RecorderEngine&) = delete;

    // Starts the engine at 1280x720, 15 frames/s, 48 kHz stereo; false with a reason.
    bool startEngine(QString* error);

    // Builds the scene and the output and starts it; `started` follows on an engine thread (also for
    // a start that fails later), `stopped` when the file is complete. False with a user text.
    bool startRecording(const RecordSettings& settings, Report started, Report stopped, QString* error);
    // Asks the output to finish its file; `stopped` follows.
    void stopRecording();
    bool recording() const { return output_ != nullptr; }

    // Changes while recording.
    void setCrop(const Crop& crop);
    bool switchToDesktop(int index, QString* error);
    bool switchToWindow(const QString& title, QString* error);
    void setSpeaker(const QString& device);

    // One block of 16-bit interleaved PCM of a client source, placed by its stamp (nanoseconds, 0:
    // on arrival); an end marker (empty block) closes the source.
    void pushAudio(const QString& name, int rate, int channels, uint64_t stamp, const QByteArray& pcm);
    void closeAudio(const QString& name);

    // Releases what the last recording left once its file is complete (on the control's thread).
    void releaseRecording();

private:
    struct AudioInput {
        obs_source* source = nullptr;
        uint32_t channel = 0;
        int64_t offset = 0;  // engine time minus the client's stamp
        bool placed = false;
    };

    bool setCapture(const RecordSettings& settings, QString* error);
    void applyCrop();
    void chooseVideoPath();
    uint32_t freeChannel() const;

    obs_scene* scene_ = nullptr;
    obs_scene_item* captureItem_ = nullptr;
    bool desktop_ = false;       // the capture is a screen
    bool screenDirect_ = false;  // the video is read straight from the screen, the scene off the output
    obs_source* logo_ = nullptr;
    obs_source* speaker_ = nullptr;
    obs_encoder* video_ = nullptr;
    obs_encoder* audio_ = nullptr;
    obs_output* output_ = nullptr;
    Crop crop_;
    QHash<QString, AudioInput> inputs_;
    Report started_, stopped_;
};

// The id of the top-level window whose title (_NET_WM_NAME, else WM_NAME) is `title`; 0 when none.
uint32_t findWindowByTitle(const QString& title);

}  // namespace zvrecorder
