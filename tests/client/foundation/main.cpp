// One program for the client's foundation: every class runs in the same temporary application folder,
// on QCoreApplication like every test of the base library.
#include <QCoreApplication>
#include <QTemporaryDir>

#include "common/moption.h"
#include "foundationtests.h"

namespace {
QTemporaryDir* g_applicationFolder = nullptr;
}

QString testApplicationFolder() { return g_applicationFolder->path(); }

int main(int argc, char** argv) {
    // The foundation is base library: no GUI application.
    QCoreApplication app(argc, argv);
    QTemporaryDir applicationFolder;
    if (!applicationFolder.isValid()) return 1;
    g_applicationFolder = &applicationFolder;
    setAppDataPathForTesting(applicationFolder.path());

    int failures = 0;
    for (auto run : {runMOptionTests, runPathSettingsTests, runMiscTests, runSysInfoTests, runQBreakpadHandlerTests,
                     runOutsideProgramTests, runServerConfigTests}) {
        failures += run(argc, argv);
    }
    return failures;
}
