/*
 * Turns each request into one callReady signal carrying a hardware description. Callers only raise
 * a counter and post start() to the object's own thread, where start() gathers the machine's
 * facts, reads the optional report and merges the two. Ending means quitting that thread's event
 * loop and waiting for it, with a time limit in endBy() and without one in stopThread().
 */
#include "dxdiag.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QHash>
#include <QSysInfo>
#include <QThread>

#include "common/moption.h"
#include "dxdiagreport.h"
#include "hardwarefacts.h"
#include "wapper/apiwrapper.h"

namespace {

// The report's value where it gives one, else the machine's.
QString reportOr(const QHash<QString, QString>& report, const char* prefix, const QString& machine) {
    // Chosen field by field: with a report that holds only a memory line, the memory comes from it
    // and the processor still from the machine.
    return report.contains(prefix) ? report.value(prefix) : machine;
}

}  // namespace

void DxDiag::getInfo() {
    if (DxDiag* worker = instance()) worker->requestInfo();
}

DxDiag* DxDiag::instance() {
    return ClientServices::service<DxDiag>([] {
        auto* created = new DxDiag();
        connect(created, &DxDiag::callReady, ApiWrapper::instance(), &ApiWrapper::callDeviceInfo);
        return created;
    });
}

DxDiag::DxDiag(const QString& systemRoot) : m_systemRoot(systemRoot), m_thread(new QThread) {
    m_thread->setObjectName("DxDiag");
    moveToThread(m_thread);
    m_thread->start();
}

DxDiag::~DxDiag() {
    // Destroying a QThread that still runs aborts the process, so the join must come before the
    // delete.
    stopThread();
    delete m_thread;
}

void DxDiag::requestInfo() {
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        ++m_requestsQueued;
    }
    QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection);
}

bool DxDiag::endBy(ClientServices::Clock::time_point deadline) {
    m_thread->quit();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ClientServices::Clock::now());
    // A deadline already past gives a negative count, and QDeadlineTimer takes -1 as "wait
    // forever"; clamped to 0, the wait only looks whether the thread has ended.
    if (m_thread->wait(QDeadlineTimer(qMax<qint64>(0, left.count())))) return true;
    qWarning() << "quit: DxDiag did not finish in time: collecting the hardware description still runs";
    return false;
}

void DxDiag::stopThread() {
    m_thread->quit();
    m_thread->wait();
}

void DxDiag::start() {
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        if (m_requestsQueued > 0) --m_requestsQueued;
    }
    const HardwareFacts machine(m_systemRoot);
    const QHash<QString, QString> report = DxDiagReport::read(getDataPath() + kReportFileName);
    const QString os = QSysInfo::productType() + QSysInfo::productVersion();
    emit callReady(get_jtc_version(), os, reportOr(report, DxDiagReport::kProcessor, machine.cpu()),
                   reportOr(report, DxDiagReport::kMemory, machine.memory()),
                   reportOr(report, DxDiagReport::kCardName, machine.videoCard()),
                   reportOr(report, DxDiagReport::kDisplayMemory, machine.videoMemory()),
                   // Linux keeps no driver date.
                   reportOr(report, DxDiagReport::kDriverDate, QString()),
                   reportOr(report, DxDiagReport::kDescription, machine.audio()));
}
