// One program for the client's foundation, on QCoreApplication like every test of the base library.
#include <QCoreApplication>

#include "clienttestmain.h"
#include "foundationtests.h"

int main(int argc, char** argv) {
    ClientTestFolders folders;
    if (!folders.isValid()) return 1;
    QCoreApplication app(argc, argv);
    return runTestClasses(argc, argv,
                          {runMOptionTests, runPathSettingsTests, runMiscTests, runSysInfoTests,
                           runQBreakpadHandlerTests, runOutsideProgramTests, runServerConfigTests});
}
