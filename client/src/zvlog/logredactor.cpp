#include "zvlog/logredactor.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QStringList>
#include <QWriteLocker>
#include <algorithm>

namespace {

// Parts of key names whose values are secret. "key" alone is too common to mask on its own.
const char kSecretKeyWords[] =
    "token|passw|pwd|secret|cipher|app_?key|access_?key|stream_?key|rtmp_?key|other_than_session_ids|ticket|"
    "user_session|sso_cookie|encode";

// Cheap substring checks that rule out most lines before any pattern runs.
const char* const kHints[] = {"token",  "passw",  "pwd",           "secret",  "cipher", "key",
                              "ticket", "bearer", "authorization", "session", "cookie", "encode"};

// A key, the closing quote of a JSON key at any nesting level (its backslashes), the separator, then
// the value: quoted (up to the closing quote of the same level), an array, or a bare word.
QString keyValuePattern(const QString& keyWords, const QString& bareValue) {
    return QString(
               "(?<![A-Za-z0-9_-])[A-Za-z0-9_-]*(?:%1)[A-Za-z0-9_-]*"
               "\\\\*\"?(?:\\s*[:=]\\s*|\\s+(?=\\\\*\"))"
               "(?:(?<q>\\\\*)\"(?<quoted>.*?)(?:\\k<q>\"|$)"
               "|\\[(?<array>[^\\]]*)\\]?"
               "|(?<bare>%2))")
        .arg(keyWords, bareValue);
}

const QRegularExpression::PatternOptions kOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

const QRegularExpression& secretKeyValues() {
    static const QRegularExpression pattern(keyValuePattern(kSecretKeyWords, "[^\\s,;&{}\\[\\]\"'\\\\<>#]+"), kOptions);
    return pattern;
}

// An Authorization value holds a scheme and the credentials after a space: mask up to the line's end.
const QRegularExpression& authorizationValues() {
    static const QRegularExpression pattern(keyValuePattern("authorization", "[^\"\\r\\n\\\\]+"), kOptions);
    return pattern;
}

const QRegularExpression& bearerCredentials() {
    static const QRegularExpression pattern("\\bbearer\\s+(?<bare>[A-Za-z0-9._~+/-]+=*)", kOptions);
    return pattern;
}

QString maskCapturedValues(const QString& text, const QRegularExpression& pattern) {
    QString out;
    int done = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        for (const char* group : {"quoted", "array", "bare"}) {
            const int start = match.capturedStart(group);
            const int length = match.capturedLength(group);
            if (start < 0 || length <= 0 || start < done) continue;
            out += text.midRef(done, start - done);
            out += LogRedactor::kMask;
            done = start + length;
        }
    }
    if (done == 0) return text;
    out += text.midRef(done);
    return out;
}

bool mayHoldKeyedSecret(const QString& text) {
    // One lower-case copy and exact searches: far cheaper than a case-insensitive search per hint.
    const QString lower = text.toLower();
    for (const char* hint : kHints) {
        if (lower.contains(QLatin1String(hint))) return true;
    }
    return false;
}

QReadWriteLock& secretsLock() {
    static QReadWriteLock lock;
    return lock;
}

QStringList& registeredSecrets() {
    static QStringList secrets;
    return secrets;
}

}  // namespace

QString LogRedactor::redact(const QString& text) {
    QString result = text;
    {
        QReadLocker lock(&secretsLock());
        for (const QString& secret : registeredSecrets()) result.replace(secret, kMask);
    }
    if (!mayHoldKeyedSecret(result)) return result;
    result = maskCapturedValues(result, authorizationValues());
    result = maskCapturedValues(result, bearerCredentials());
    return maskCapturedValues(result, secretKeyValues());
}

void LogRedactor::addSecret(const QString& value) {
    if (value.size() < kMinimumSecretLength) return;
    QWriteLocker lock(&secretsLock());
    QStringList& secrets = registeredSecrets();
    if (secrets.contains(value)) return;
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
