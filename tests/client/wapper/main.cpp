// The web API client without a server: signing, records, the envelope test and the request frame, on
// QCoreApplication (base library).
#include <QCoreApplication>

#include "clienttestmain.h"
#include "wappertests.h"

int main(int argc, char** argv) {
    ClientTestFolders folders;
    if (!folders.isValid()) return 1;
    QCoreApplication app(argc, argv);
    return runTestClasses(argc, argv, {runSigningTests, runRecordTests, runFrameTests});
}
