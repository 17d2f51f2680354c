// One program for the client log, with the per-user configuration folder (where the logs go) in a
// temporary folder too. The log is base library: no GUI application.
#include <QCoreApplication>
#include <QFile>

#include "clienttestmain.h"
#include "zvlogtests.h"

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return qstrcmp(argv[2], "fatal") == 0 ? runFatalChild(argc, argv) : 2;

    ClientTestFolders folders(ClientTestFolders::OwnConfigHome);
    if (!folders.isValid()) return 1;
    qputenv("ZVLOGREPORT_RECORD", reporterRecordPath().toUtf8());
    // The client starts the reporter from its own folder.
    if (!QFile::link(ZVLOGREPORT_PATH, testApplicationFolder() + "/ZvLogReport")) return 1;

    QCoreApplication app(argc, argv);
    return runTestClasses(
        argc, argv,
        {runLogRedactorTests, runReportLineTests, runLogRepeatFilterTests, runLogCleanUpTests, runZvLogTests});
}
