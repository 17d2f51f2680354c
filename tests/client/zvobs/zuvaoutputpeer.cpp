// A stand-in for the recorder program that only talks on the reply channel, in ways the real one
// never does: a frame split over two writes, a frame that stalls half way, a frame over the size
// limit, a success from a program that ignores SIGTERM. ZUVA_OUTPUT_PEER_MODE picks the way; it
// stays alive until killed, until its standard input closes (the client ended), or 30 s.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include "recorderlink/recorderprotocol.h"

namespace {

QLocalSocket* connectReply(const QString& base) {
    auto* socket = new QLocalSocket(qApp);
    socket->connectToServer(recorder::replyChannelName(base));
    socket->waitForConnected(5000);
    return socket;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable(recorder::kChannelEnv);
    const QString mode = qEnvironmentVariable("ZUVA_OUTPUT_PEER_MODE");
    const QByteArray success = recorder::compact(recorder::successReply(QStringLiteral("recorde")));
    const QByteArray frame = recorder::frameMessage(success);
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(0); });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (read(0, buffer, sizeof(buffer)) <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
        }
    });
    QTimer::singleShot(300, &app, [&] {
        QLocalSocket* socket = connectReply(base);
        if (mode == QLatin1String("split")) {
            socket->write(frame.left(10));
            socket->flush();
            QTimer::singleShot(300, socket, [socket, frame] {
                socket->write(frame.mid(10));
                socket->flush();
            });
        } else if (mode == QLatin1String("stall")) {
            // The length promises more than ever comes.
            QByteArray stalled = recorder::frameMessage(success + QByteArray(40, ' '));
            socket->write(stalled.left(4 + success.size()));
            socket->flush();
        } else if (mode == QLatin1String("stubborn")) {
            signal(SIGTERM, SIG_IGN);
            socket->write(frame);
            socket->flush();
        } else if (mode == QLatin1String("big")) {
            QByteArray header(4, '\0');
            const quint32 length = recorder::kMaxFrame + 1;
            header[0] = char(length >> 24);
            header[1] = char(length >> 16);
            header[2] = char(length >> 8);
            header[3] = char(length);
            socket->write(header + success);
            socket->flush();
            // Then an ordinary reply on a connection of its own.
            QTimer::singleShot(500, &app, [base] {
                QLocalSocket* next = connectReply(base);
                next->write(recorder::frameMessage(R"({"action":"rtmpStatus","msg":"after"})"));
                next->flush();
            });
        }
    });
    return app.exec();
}
