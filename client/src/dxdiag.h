#pragma once

#include <QObject>
#include <QString>
#include <mutex>

#include "common/clientservices.h"

class QThread;

// Collects a short hardware description once per request, on a thread of its own, and hands it on
// through callReady: the client version, the operating system, then processor, memory, graphics
// card, graphics memory, driver date and sound device. The hardware comes from the machine's own
// sources (HardwareFacts); a report "hwinfo.txt" in the application folder, when there is one,
// wins for the fields it gives. No outside diagnostic program is started.
//
// The object lives on its worker thread; the thread is ended and joined when the object goes. The
// process-wide one is owned by the client's services (ClientServices).
class DxDiag : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kReportFileName = "/hwinfo.txt";

    // Queues one collection on the process-wide worker (made when needed); returns at once.
    static void getInfo();
    // The process-wide worker: reads the machine below "/" and reports to the web API client; null
    // without the client's services.
    static DxDiag* instance();

    // A worker reading the machine below `systemRoot` (tests give fixture trees), reporting only
    // through callReady.
    explicit DxDiag(const QString& systemRoot = "/");
    ~DxDiag() override;

    // Queues one collection on the worker thread; returns at once.
    void requestInfo();
    // Ends the worker thread and waits for it (a running collection finishes first). Idempotent;
    // later requests are dropped.
    void stopThread();
    // The same within `deadline`. False when a collection still runs then (logged): the thread and
    // this object must then stay until the process ends.
    bool endBy(ClientServices::Clock::time_point deadline);

public slots:
    // One collection; runs on the worker thread.
    void start();

signals:
    void callReady(QString ver, QString os, QString cpu, QString memory, QString vCard, QString vmem, QString drvTime,
                   QString audio);

private:
    const QString m_systemRoot;
    QThread* const m_thread;
    // Requests also pass this standard mutex on their way to the worker: the thread sanitizer cannot
    // see the locks of Qt's event queue, and would take what the requesting thread set up before
    // (connections to callReady) for a race with the collection.
    std::mutex m_requestMutex;
    int m_requestsQueued = 0;
};
