/*
 * Runs one outside program on a package file and reports a single outcome for each run. start()
 * connects the process, arms the time limit and launches; a failed start, an exit and an expired
 * limit all lead to conclude(), which emits finished(). A non-null m_process is what marks a run
 * as active.
 */
#include "roomlist/updateinstaller.h"

#include <QDebug>

#include "common/moption.h"
#include "common/outsideprogram.h"

UpdateInstaller::UpdateInstaller(const Timings& timings, QObject* parent) : QObject(parent), m_timings(timings) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (!m_process) return;
        qWarning() << "update installer did not end in" << m_timings.waitLimitMs << "ms: killed";
        conclude(false, tr("The installer did not finish in time."));
    });
}

// The process is deleted as a child after this body has run, and its last signals must not call
// into a half-destroyed object.
UpdateInstaller::~UpdateInstaller() {
    // QProcess's own destructor kills a running installer.
    if (m_process) m_process->disconnect(this);
}

QString UpdateInstaller::configuredProgram() { return MOption::instance()->option(kKey, kGroup).toString().trimmed(); }

QString UpdateInstaller::refusal(const QString& program) {
    if (program.isEmpty()) return tr("No installer is configured.");
    return OutsideProgram::refusal(program);
}

// True means that the run was begun, not that the program came up; a failed launch is reported
// through finished() too.
bool UpdateInstaller::start(const QString& program, const QString& package) {
    if (m_process) return false;
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments({package});
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash or a kill also ends in finished(); only a failed start ends here.
        if (error == QProcess::FailedToStart) conclude(false, tr("The installer could not be started."));
    });
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit) {
                    conclude(false, tr("The installer crashed."));
                } else if (code != 0) {
                    conclude(false, tr("The installer ended with code %1.").arg(code));
                } else {
                    conclude(true, QString());
                }
            });
    qInfo() << "update installer:" << program << package;
    // Armed before the launch: if that fails at once, conclude() stops a timer that is already
    // running, and none is left over.
    m_limit.start(m_timings.waitLimitMs);
    m_process->start();
    return true;
}

// Clears m_process and disconnects before anything else can happen, so the exit that kill() causes
// is not reported a second time and a slot on finished() may call start() again.
void UpdateInstaller::conclude(bool ok, const QString& reason) {
    m_limit.stop();
    QProcess* process = m_process;
    m_process = nullptr;
    if (process) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            // Killed after the limit: reaped in the background, the GUI thread does not wait for it.
            connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process, &QObject::deleteLater);
            process->kill();
        } else {
            process->deleteLater();
        }
    }
    if (!ok) qWarning() << "update installer failed:" << reason;
    emit finished(ok, reason);
}
