#pragma once

#include <QThread>
#include <vector>

#include "zvobs/monitorinfo.h"

// Starts the capture engine off the GUI thread: engine and module folders, audio 44100 Hz stereo,
// video at the first screen's size, then the modules once the video reset succeeded. The result goes
// out in ended(), emitted on this thread as run() ends: it travels inside the queued call, so no
// member is shared with the thread that takes it. Started only through ZvObsLaunch.
class ZvObsInitThread : public QThread {
    Q_OBJECT
public:
    // `screens`: GetMonitors' list, read on the GUI thread (Qt's screen list belongs to it).
    explicit ZvObsInitThread(std::vector<MonitorInfo> screens, QObject* parent = nullptr);

signals:
    void ended(bool result);

protected:
    void run() override;

private:
    bool startUp();

    std::vector<MonitorInfo> m_screens;
};
