// ZuVa_Recorder: the recorder program the client starts beside itself. It takes commands on the
// channel named by ZUVA_RECORDER_CHANNEL and records the screen or a window with the client's audio
// into an FLV file. Quit ends it with 0; SIGTERM, SIGINT or its standard input closing finish the
// file and end it with 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSocketNotifier>
#include <cstdio>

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
    QCoreApplication app(argc, argv);
    QString base = qEnvironmentVariable("ZUVA_RECORDER_CHANNEL");
    if (base.isEmpty())
        base = QString::fromLatin1(
            QCryptographicHash::hash(QCoreApplication::applicationDirPath().toUtf8(), QCryptographicHash::Md5).toHex());
    bool ok = false;
    int aliveMs = qEnvironmentVariable("ZUVA_RECORDER_ALIVE_MS").toInt(&ok);
    if (!ok || aliveMs <= 0) aliveMs = 10000;

    zvrecorder::Recorder recorder(base, aliveMs, zvrecorder::TestControls::fromEnvironment());

    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &recorder, [&recorder, notifier] {
            char byte;
            ssize_t ignored = read(signalPipe[0], &byte, 1);
            (void)ignored;
            notifier->setEnabled(false);
            recorder.finish(1);
        });
    }
    signal(SIGPIPE, SIG_IGN);
    if (inputIsPipe()) {
        auto* input = new QSocketNotifier(0, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &recorder, [&recorder, input] {
            char buffer[256];
            if (read(0, buffer, sizeof(buffer)) <= 0) {
                input->setEnabled(false);
                recorder.finish(1);
            }
        });
    }

    if (!recorder.listen()) return 2;
    QString error;
    if (!recorder.startEngine(&error)) std::fprintf(stderr, "recorder: %s\n", qPrintable(error));
    return app.exec();
}
