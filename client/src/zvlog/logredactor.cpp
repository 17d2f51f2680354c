/*
 * Redacts in two passes: registered values are replaced under a shared read lock, then the
 * library's rules run on the UTF-8 form with the lock released. Changes to the list take the write
 * lock, so a secret must be added before the first message that carries it is redacted.
 */
#include "zvlog/logredactor.h"

#include <QByteArray>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QStringList>
#include <QWriteLocker>
#include <algorithm>
#include <string>

#include "Sdk/utils/redact.h"

namespace {

// Never destroyed: the library's exit handlers still log (and so redact) after static objects of the
// client have gone.
QReadWriteLock& secretsLock() {
    static QReadWriteLock* const lock = new QReadWriteLock;
    return *lock;
}

QStringList& registeredSecrets() {
    static QStringList* const secrets = new QStringList;
    return *secrets;
}

}  // namespace

QString LogRedactor::redact(const QString& text) {
    QString result = text;
    {
        QReadLocker lock(&secretsLock());
        for (const QString& secret : qAsConst(registeredSecrets())) result.replace(secret, kMask);
    }
    const QByteArray utf8 = result.toUtf8();
    const std::string redacted = zuva::redactSecrets(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
    // Text the library left alone skips the conversion back; fromRawData() wraps the buffer for
    // this comparison without copying it.
    if (utf8 == QByteArray::fromRawData(redacted.data(), static_cast<int>(redacted.size()))) return result;
    return QString::fromUtf8(redacted.data(), static_cast<int>(redacted.size()));
}

void LogRedactor::addSecret(const QString& value) {
    if (value.size() < kMinimumSecretLength) return;
    QWriteLocker lock(&secretsLock());
    QStringList& secrets = registeredSecrets();
    if (secrets.contains(value)) return;
    // With "abcdef" tried before "abcdefgh", the longer value would come out as "***gh".
    secrets.append(value);
    // Longer secrets first, so that one holding another is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

void LogRedactor::removeSecret(const QString& value) {
    QWriteLocker lock(&secretsLock());
    registeredSecrets().removeAll(value);
}

void LogRedactor::clearSecrets() {
    QWriteLocker lock(&secretsLock());
    registeredSecrets().clear();
}

// Must run before the new log-in registers its own token, which would otherwise be dropped too.
void LogRedactor::startLogIn() { clearSecrets(); }
