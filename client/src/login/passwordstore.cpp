#include "login/passwordstore.h"

QString InMemoryPasswordStore::read(const QString& account) {
    return m_available ? m_passwords.value(account) : QString();
}

bool InMemoryPasswordStore::write(const QString& account, const QString& password) {
    if (!m_available) return false;
    m_passwords.insert(account, password);
    return true;
}

void InMemoryPasswordStore::remove(const QString& account) { m_passwords.remove(account); }
