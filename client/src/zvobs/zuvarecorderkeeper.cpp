/*
 * Makes each recorder process a child of one lasting object, after which the finished signal
 * deletes it and a one-shot timer kills it first if it still runs by then.
 */
#include "zvobs/zuvarecorderkeeper.h"

#include <QDebug>
#include <QPointer>
#include <QProcess>
#include <QTimer>

ZuvaRecorderKeeper* ZuvaRecorderKeeper::instance() {
    static ZuvaRecorderKeeper* const keeper = new ZuvaRecorderKeeper;
    return keeper;
}

void ZuvaRecorderKeeper::adopt(QProcess* process, int killAfterMs) {
    if (!process) return;
    process->setParent(this);
    // A process that has already ended sends no further finished signal, so it is deleted here.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    qInfo() << "recorder kept until it ends, pid" << process->processId();
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process, [process](int code) {
        qInfo() << "kept recorder ended, code" << code;
        process->deleteLater();
    });
    QPointer<QProcess> guarded(process);
    QTimer::singleShot(killAfterMs, process, [guarded] {
        if (!guarded || guarded->state() == QProcess::NotRunning) return;
        qWarning() << "kept recorder still runs: killed";
        guarded->kill();
    });
}

int ZuvaRecorderKeeper::runningCount() const {
    int count = 0;
    // adopt() makes each process a direct child, so the child list is the only record needed.
    for (QProcess* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly))
        if (process->state() != QProcess::NotRunning) ++count;
    return count;
}
