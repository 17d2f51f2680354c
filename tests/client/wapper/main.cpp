// The web API client without a server: signing, records, the envelope test and the request frame. Every
// class runs in one temporary application folder, on QCoreApplication (base library).
#include <QCoreApplication>
#include <QTemporaryDir>

#include "common/moption.h"
#include "wappertests.h"

namespace {
QTemporaryDir* g_applicationFolder = nullptr;
}

QString testApplicationFolder() { return g_applicationFolder->path(); }

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir applicationFolder;
    if (!applicationFolder.isValid()) return 1;
    g_applicationFolder = &applicationFolder;
    setAppDataPathForTesting(applicationFolder.path());

    int failures = 0;
    for (auto run : {runSigningTests, runRecordTests, runFrameTests}) failures += run(argc, argv);
    return failures;
}
