/*
 * Keeps passwords in a hash and answers before returning; a store built as unavailable hands out
 * no password and accepts none.
 */
#include "login/passwordstore.h"

void InMemoryPasswordStore::read(const QString& account, ReadDone done) {
    done(m_available, m_available ? m_passwords.value(account) : QString());
}

void InMemoryPasswordStore::write(const QString& account, const QString& password, WriteDone done) {
    if (m_available) m_passwords.insert(account, password);
    if (done) done(m_available);
}

void InMemoryPasswordStore::remove(const QString& account) { m_passwords.remove(account); }
