#include "login/keychainpasswordstore.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QTimer>
#include <memory>

namespace {
// The entry read when a caller only asks whether a store answers.
const char kProbeKey[] = "availability-probe";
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
    job->start();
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
