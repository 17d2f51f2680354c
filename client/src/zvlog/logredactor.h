#pragma once

#include <QString>

// Masks secrets as "***" before a line reaches a log file: the keyed values, "Bearer" credentials and
// "Authorization" values the library's one secret table names (zuva::redactSecrets, the same rules as
// the library's own log lines), and every secret value registered with addSecret() wherever it
// appears. Thread-safe: messages are redacted on the thread that issues them.
class LogRedactor {
public:
    static QString redact(const QString& text);

    // A secret the client holds (a session token, a sign-on token): masked wherever it occurs, also
    // without a key name in front. Values shorter than kMinimumSecretLength are ignored, since masking
    // them would garble ordinary text.
    static void addSecret(const QString& value);
    static void removeSecret(const QString& value);
    static void clearSecrets();
    // A new log-in begins: the registered secrets are those of one log-in (its token and session),
    // so the previous log-in's are replaced rather than kept growing over a long-running client.
    static void startLogIn();

    static constexpr int kMinimumSecretLength = 6;
    static constexpr const char* kMask = "***";
};
