#pragma once

#include <QHash>
#include <QString>
#include <functional>

// Where a remembered password is kept: one entry per account. Nothing waits for the store: each
// call starts its request and returns, and the answer comes to `done` on the calling thread (a
// store kept in memory answers before returning). A store that cannot be reached reads as absent
// and keeps nothing.
class PasswordStore {
public:
    // `available` is false when no store answered (no secret service running); `password` is the
    // account's one, empty when none is kept.
    using ReadDone = std::function<void(bool available, const QString& password)>;
    // `kept` is true when the password was stored.
    using WriteDone = std::function<void(bool kept)>;

    virtual ~PasswordStore() = default;
    // An empty account asks only whether a store answers.
    virtual void read(const QString& account, ReadDone done) = 0;
    virtual void write(const QString& account, const QString& password, WriteDone done = WriteDone()) = 0;
    virtual void remove(const QString& account) = 0;
};

// Kept in this process only; for tests and machines where a store is switched off on purpose.
class InMemoryPasswordStore : public PasswordStore {
public:
    explicit InMemoryPasswordStore(bool available = true) : m_available(available) {}
    void read(const QString& account, ReadDone done) override;
    void write(const QString& account, const QString& password, WriteDone done = WriteDone()) override;
    void remove(const QString& account) override;
    // What is kept for `account` now.
    QString stored(const QString& account) const { return m_passwords.value(account); }

private:
    bool m_available;
    QHash<QString, QString> m_passwords;
};
