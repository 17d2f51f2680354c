// orvane-localserver: the school's services (signalling, and with a data folder the web services) on
// one machine, for tests and local use.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "src/commandline.h"
#include "src/localserver.h"

namespace {

// What the program prints (its log on standard error; the listening line and the demo school's
// accounts on standard output) is for the user who runs it: files a launcher sends it to become
// the user's alone, whatever mode they were made with.
void makeOutputFilesPrivate() {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) != 0)
            fchmod(fd, info.st_mode & 0700);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane::localserver;
    makeOutputFilesPrivate();
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << usageText();
            return 0;
        }
    }
    LocalServerOptions options;
    std::string error;
    if (!parseCommandLine(args, options, error)) {
        std::cerr << "orvane-localserver: " << error << "\n" << usageText();
        return 2;
    }

    // Every thread started from here on inherits the blocked signals; only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    LocalServer server(options);
    if (!server.start(error)) {
        std::cerr << "orvane-localserver: " << error << "\n";
        return 1;
    }
    std::cout << server.listeningLine() << std::endl;
    if (WebService* web = server.web()) {
        std::cout << "sign-on public key: " << web->publicKeyPath() << "\n";
        if (web->seededNow()) std::cout << "seeded a new demo school; " << web->demoSchoolText();
        std::cout << std::flush;
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    std::cout << "orvane-localserver stopped" << std::endl;
    return 0;
}
