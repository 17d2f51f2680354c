#include "login/keychainpasswordstore.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace {
// The entry that tells whether a store answers at all.
const char kProbeKey[] = "availability-probe";
}  // namespace

bool KeychainPasswordStore::run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&]() {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kAnswerLimitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished) loop.exec();
    if (!finished) qWarning() << "the secret store did not answer in time";
    return finished;
}

bool KeychainPasswordStore::isAvailable() {
    QKeychain::ReadPasswordJob job(kServiceName);
    job.setKey(kProbeKey);
    if (!run(job)) return false;
    const bool available = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    if (!available) qWarning() << "no secret store:" << job.errorString();
    return available;
}

QString KeychainPasswordStore::read(const QString& account) {
    QKeychain::ReadPasswordJob job(kServiceName);
    job.setKey(account);
    if (!run(job) || job.error() != QKeychain::NoError) return QString();
    return job.textData();
}

bool KeychainPasswordStore::write(const QString& account, const QString& password) {
    QKeychain::WritePasswordJob job(kServiceName);
    job.setKey(account);
    job.setTextData(password);
    if (!run(job)) return false;
    if (job.error() != QKeychain::NoError) qWarning() << "the password could not be kept:" << job.errorString();
    return job.error() == QKeychain::NoError;
}

void KeychainPasswordStore::remove(const QString& account) {
    QKeychain::DeletePasswordJob job(kServiceName);
    job.setKey(account);
    run(job);
}
