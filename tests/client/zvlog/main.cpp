// One program for the client log: every class runs in the same temporary application folder, with the
// per-user configuration folder (where the logs go) in a temporary folder too. The log is base library:
// no GUI application.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "common/moption.h"
#include "zvlogtests.h"

namespace {
QTemporaryDir* g_applicationFolder = nullptr;
}

QString testApplicationFolder() { return g_applicationFolder->path(); }

QString reporterRecordPath() { return g_applicationFolder->filePath("reporter.record"); }

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return qstrcmp(argv[2], "fatal") == 0 ? runFatalChild(argc, argv) : 2;

    QTemporaryDir configHome;
    QTemporaryDir applicationFolder;
    if (!configHome.isValid() || !applicationFolder.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    g_applicationFolder = &applicationFolder;
    qputenv("ZVLOGREPORT_RECORD", reporterRecordPath().toUtf8());
    // The client starts the reporter from its own folder.
    if (!QFile::link(ZVLOGREPORT_PATH, applicationFolder.filePath("ZvLogReport"))) return 1;

    QCoreApplication app(argc, argv);
    setAppDataPathForTesting(applicationFolder.path());

    int failures = 0;
    for (auto run : {runLogRedactorTests, runReportLineTests, runLogCleanUpTests, runZvLogTests}) {
        failures += run(argc, argv);
    }
    return failures;
}
