// client_helper <crash> <dump folder> <reporter> [--remove-folder]: sets up the client's crash handler
// as the client log does and crashes. With --remove-folder the dump folder is gone before the crash,
// so the dump cannot be written.
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

#include "crash_actions.h"
#include "zvlog/ZvBreakpad/handler/qbreakpadhandler.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <crash> <dump folder> <reporter> [--remove-folder]\n", argv[0]);
        return 2;
    }
    disableCoreFiles();
    QCoreApplication app(argc, argv);
    QBreakpadHandler* handler = QBreakpadHandler::instance();
    handler->setDumpPath(QString::fromLocal8Bit(argv[2]));
    handler->setProcessPath(QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && std::strcmp(argv[4], "--remove-folder") == 0) QDir(handler->dumpPath()).removeRecursively();
    crashNow(argv[1]);
    return 3;
}
