// The button action log: it hooks widgets, so it runs in a GUI application, with the per-user
// configuration folder (where its file goes) in a temporary folder.
#include <QApplication>

#include "clienttestmain.h"
#include "zvlogtests.h"

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        return qstrcmp(argv[2], "actionlog") == 0 ? runActionLogChild(argc, argv) : 2;
    }

    ClientTestFolders folders(ClientTestFolders::OwnConfigHome);
    if (!folders.isValid()) return 1;
    QApplication app(argc, argv);
    return runActionLogTests(argc, argv);
}
