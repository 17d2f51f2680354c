#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <vector>

class ZvObsInitThread;

// The one start-up of the capture engine that both launchers share (the preview widget's
// initObsModules() and the video page's ObsVideoPlayer::initObs()). The first launch starts the
// ZvObsInitThread and returns; every caller continues once, on the GUI thread, when the start-up has
// ended, with its result; a launch after the end starts nothing and gets the first result. Nothing
// waits on the GUI thread. GUI thread only.
class ZvObsLaunch : public QObject {
    Q_OBJECT
public:
    static ZvObsLaunch* instance();

    // Runs `done(result)` once the engine has started (or failed to), unless `context` is gone by then.
    void launch(QObject* context, std::function<void(bool)> done);

    bool hasStarted() const { return m_thread || m_ended; }
    bool hasEnded() const { return m_ended; }
    bool result() const { return m_result; }

    // Waits, at the latest until `deadline`, for a start-up still under way: the engine must not be
    // shut down under it. False (logged) when it is still running then. GUI thread only.
    bool startUpEndedBy(std::chrono::steady_clock::time_point deadline);

signals:
    void ended(bool result);

private:
    ZvObsLaunch() = default;
    void onStartUpEnded(bool result);

    struct Waiting {
        QPointer<QObject> context;
        bool bound;  // a caller without a context is always answered
        std::function<void(bool)> done;
    };
    ZvObsInitThread* m_thread = nullptr;
    std::vector<Waiting> m_waiting;
    bool m_ended = false;
    bool m_result = false;
};
