#pragma once

#include <QThread>
#include <vector>

#include "zvobs/monitorinfo.h"

// Starts the capture engine off the GUI thread: engine and module folders, audio 44100 Hz stereo,
// video at the first screen's size, then the modules once the video reset succeeded. The result is
// readable after finished(). Started only through ZvObsLaunch.
class ZvObsInitThread : public QThread {
    Q_OBJECT
public:
    // `screens`: GetMonitors' list, read on the GUI thread (Qt's screen list belongs to it).
    explicit ZvObsInitThread(std::vector<MonitorInfo> screens, QObject* parent = nullptr);

    bool result() const { return m_result; }

protected:
    void run() override;

private:
    std::vector<MonitorInfo> m_screens;
    bool m_result = true;  // written by run(), read after finished()
};
