#pragma once

// What the benchmarks of a document's web page share: the local server's document services in this
// process, the presentation stored and converted through the conversion call, and a wait that runs
// this program's events.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <memory>

#include "localserver.h"

namespace docviewbench {

// Waits in this program (never in the client) until `done` or the limit.
template <class Condition>
bool waitFor(Condition done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The benchmark documents made in `folder`/in and the local server with its document services
// started on `folder`/data (the LibreOffice worker started at once when `warm`), named to the client
// as its content host; null, said on stderr, when that fails.
std::unique_ptr<orvane::localserver::LocalServer> startDocServices(const QString& folder, bool warm);

// The address of the presentation file `path` once stored in the server's upload store; empty when
// the file cannot be read.
QString storePresentation(orvane::localserver::LocalServer& server, const QString& path);

// The converted form of the presentation at `fileUrl` for `target` ("html": the page; "jpg": the page
// pictures), asked again until done; empty when it was not done within `limitMs`.
QStringList convert(orvane::localserver::LocalServer& server, const QString& fileUrl, const QString& target,
                    int limitMs);

}  // namespace docviewbench
