// ZuVa_Recorder: the recorder program the client starts beside itself. It takes commands on the
// channel named by ZUVA_RECORDER_CHANNEL and records the screen or a window with the client's audio
// into an FLV file. Quit ends it with 0; SIGTERM, SIGINT or its standard input closing finish the
// file and end it with 1.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "recorderlink/recorderprotocol.h"
#include "zuvarecorder.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
}

// Standard input is watched only when it is a pipe or a socket (the client's); a terminal or
// /dev/null never ends the program.
bool inputIsPipe() {
    struct stat info = {};
    return fstat(0, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

int main(int argc, char** argv) {
    // The video encoder allocates and frees large buffers while it runs (on huge pages); with glibc's
    // default thresholds they went back to the kernel each time and were faulted in and zeroed again
    // (about 290 page faults a second, two points of a core). The recorder keeps them.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QCoreApplication app(argc, argv);
    QString base = qEnvironmentVariable(recorder::kChannelEnv);
    if (base.isEmpty()) base = recorder::channelBase(QCoreApplication::applicationDirPath());
    bool ok = false;
    int aliveMs = qEnvironmentVariable(recorder::kAliveEnv).toInt(&ok);
    if (!ok || aliveMs <= 0) aliveMs = recorder::kDefaultAliveMs;

    auto* control = new zvrecorder::Recorder(base, aliveMs, zvrecorder::TestControls::fromEnvironment());

    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, control, [control, notifier] {
            char byte;
            ssize_t ignored = read(signalPipe[0], &byte, 1);
            (void)ignored;
            notifier->setEnabled(false);
            control->finish(1);
        });
    }
    signal(SIGPIPE, SIG_IGN);
    if (inputIsPipe()) {
        auto* input = new QSocketNotifier(0, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, control, [control, input] {
            char buffer[256];
            if (read(0, buffer, sizeof(buffer)) <= 0) {
                input->setEnabled(false);
                control->finish(1);
            }
        });
    }

    if (!control->listen()) return 2;
    QString error;
    if (!control->startEngine(&error)) std::fprintf(stderr, "recorder: %s\n", qPrintable(error));
    const int code = app.exec();
    delete control;
    // The file is complete and the channel closed. The engine's own threads (libobs, Mesa,
    // PulseAudio) are left to the end of the process: their teardown at exit has crashed now and
    // then, and a crash would turn a clean quit into a failure for the client.
    std::fflush(stderr);
    _exit(code);
}
