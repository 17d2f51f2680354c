// The button action log: it hooks widgets, so it runs in a GUI application, with the per-user
// configuration folder (where its file goes) in a temporary folder.
#include <QApplication>
#include <QTemporaryDir>

#include "common/moption.h"
#include "zvlogtests.h"

namespace {
QTemporaryDir* g_applicationFolder = nullptr;
}

QString testApplicationFolder() { return g_applicationFolder->path(); }

QString reporterRecordPath() { return g_applicationFolder->filePath("reporter.record"); }

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        return qstrcmp(argv[2], "actionlog") == 0 ? runActionLogChild(argc, argv) : 2;
    }

    QTemporaryDir configHome;
    QTemporaryDir applicationFolder;
    if (!configHome.isValid() || !applicationFolder.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    g_applicationFolder = &applicationFolder;

    QApplication app(argc, argv);
    setAppDataPathForTesting(applicationFolder.path());
    return runActionLogTests(argc, argv);
}
