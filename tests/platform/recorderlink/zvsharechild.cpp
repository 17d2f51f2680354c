// A process that writes one entry into the shared-memory channel of the key it is given, says
// "ready" once its segment exists and then waits to be killed.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "recorderlink/zvsharesegment.h"
#include "recorderlink/zvsharewirtethread.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString key = QString::fromUtf8(argv[1]);
    ZvShareWirteThread writer;
    writer.startShare(key);
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    if (count > 0) {
        // Many packets, never more than a few waiting, then "done".
        QTimer feed;
        int sent = 0;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            if (!writer.isWriting()) return;
            while (sent < count && writer.queuedCount() < 5) writer.pushData(QByteArray::number(sent++));
            if (sent == count) {
                feed.stop();
                std::printf("done\n");
                std::fflush(stdout);
            }
        });
        feed.start(0);
        return app.exec();
    }
    writer.pushData(QByteArray("written by a process that is killed"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ZvShareSegment::exists(key)) return;
        poll.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    poll.start(5);
    return app.exec();
}
