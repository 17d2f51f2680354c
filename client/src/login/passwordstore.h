#pragma once

#include <QHash>
#include <QString>

// Where a remembered password is kept: one entry per account. Every call answers before it
// returns; a store that cannot be reached reads as empty and keeps nothing.
class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // False when no store answers (no secret service running): nothing can be remembered.
    virtual bool isAvailable() = 0;
    // The account's password; empty when none is kept or the store cannot be reached.
    virtual QString read(const QString& account) = 0;
    // True when the password was kept.
    virtual bool write(const QString& account, const QString& password) = 0;
    virtual void remove(const QString& account) = 0;
};

// Kept in this process only; for tests and machines where a store is switched off on purpose.
class InMemoryPasswordStore : public PasswordStore {
public:
    explicit InMemoryPasswordStore(bool available = true) : m_available(available) {}
    bool isAvailable() override { return m_available; }
    QString read(const QString& account) override;
    bool write(const QString& account, const QString& password) override;
    void remove(const QString& account) override;

private:
    bool m_available;
    QHash<QString, QString> m_passwords;
};
