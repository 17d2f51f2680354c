#pragma once

#include <QObject>

class QProcess;

// Looks after recorder programs whose controller is gone (the room was left while it recorded): it
// takes over the program and the commands still on their way, lets the program finish its file and
// end by itself, and kills it only when it is still running after the grace period. Made on first
// use and never destroyed, so no QProcess destructor ever kills a recorder while the client ends:
// a client that exits closes the recorder's standard input, and the recorder then finishes its file.
class ZuvaRecorderKeeper : public QObject {
    Q_OBJECT
public:
    static ZuvaRecorderKeeper* instance();

    // Takes `process` over (it becomes the keeper's child); it is killed if it still runs after
    // `killAfterMs`, and deleted once it has ended.
    void adopt(QProcess* process, int killAfterMs);
    // Recorders kept that still run.
    int runningCount() const;

private:
    ZuvaRecorderKeeper() = default;
};
