#include "login/keychainpasswordstore.h"

#include <qt5keychain/keychain.h>

#include <QDBusConnection>
#include <QDebug>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {
// The entry read when a caller only asks whether a store answers.
const char kProbeKey[] = "availability-probe";

// qtkeychain connects to the session bus on the thread that starts a job, and where no bus runs, D-Bus
// autolaunch starts one first: 0.1-1 s in which the login window (which reads the remembered password
// as it is made) could not show. So the connection is made on a thread of its own, once; jobs asked
// for meanwhile start when it is made. The thread ends by itself (connected or refused) and is
// deleted then.
void startOnceTheBusIsConnected(QKeychain::Job* job) {
    static bool connected = false;
    static QThread* connecting = nullptr;
    if (connected) {
        job->start();
        return;
    }
    if (!connecting) {
        connecting = QThread::create([] { QDBusConnection::sessionBus(); });
        QObject::connect(connecting, &QThread::finished, connecting, [] {
            connected = true;
            connecting->deleteLater();
            connecting = nullptr;
        });
        connecting->start();
    }
    QObject::connect(connecting, &QThread::finished, job, &QKeychain::Job::start);
}
}  // namespace

void KeychainPasswordStore::start(QKeychain::Job* job, std::function<void(QKeychain::Job*)> finished) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Shared by the job's answer and the time limit: whichever comes first answers.
    auto pending = std::make_shared<std::function<void(QKeychain::Job*)>>(std::move(finished));
    QObject::connect(job, &QKeychain::Job::finished, [pending](QKeychain::Job* done) {
        if (!*pending) return;
        auto call = std::move(*pending);
        *pending = nullptr;
        call(done);
    });
    QTimer::singleShot(kAnswerLimitMs, job, [pending] {
        if (!*pending) return;
        qWarning() << "the secret store did not answer in time";
        auto call = std::move(*pending);
        *pending = nullptr;
        call(nullptr);
    });
    startOnceTheBusIsConnected(job);
}

void KeychainPasswordStore::read(const QString& account, ReadDone done) {
    auto* job = new QKeychain::ReadPasswordJob(kServiceName);
    job->setKey(account.isEmpty() ? QString(kProbeKey) : account);
    const bool probe = account.isEmpty();
    start(job, [done, probe](QKeychain::Job* finished) {
        if (!finished) {
            done(false, QString());
            return;
        }
        const QKeychain::Error error = finished->error();
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
            qWarning() << "no secret store:" << finished->errorString();
            done(false, QString());
            return;
        }
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        done(true, error == QKeychain::NoError && !probe ? read->textData() : QString());
    });
}

void KeychainPasswordStore::write(const QString& account, const QString& password, WriteDone done) {
    auto* job = new QKeychain::WritePasswordJob(kServiceName);
    job->setKey(account);
    job->setTextData(password);
    start(job, [done](QKeychain::Job* finished) {
        const bool kept = finished && finished->error() == QKeychain::NoError;
        if (finished && !kept) qWarning() << "the password could not be kept:" << finished->errorString();
        if (done) done(kept);
    });
}

void KeychainPasswordStore::remove(const QString& account) {
    auto* job = new QKeychain::DeletePasswordJob(kServiceName);
    job->setKey(account);
    start(job, [](QKeychain::Job*) {});
}
