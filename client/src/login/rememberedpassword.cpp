/*
 * Splits the remembered log-in in two: the account name goes to the options, the password only to
 * the store. save() writes the name and blanks the older password entry before it looks at the
 * remember choice, and migrateLegacyPassword() moves such an entry to the store under the name
 * found in the options. Store answers come back through callbacks.
 */
#include "login/rememberedpassword.h"

#include <QDebug>

#include "common/misc.h"
#include "common/moption.h"

RememberedPassword::RememberedPassword(PasswordStore& store, MOption& options) : m_store(store), m_options(options) {}

void RememberedPassword::migrateLegacyPassword() {
    const QString legacy = m_options.option(kLegacyPasswordKey, kGroup).toString();
    if (legacy.isEmpty()) return;
    // Cleared before decoding or storing can fail, so the old entry goes in every case and a
    // second call returns above.
    m_options.setOption(QString(), kLegacyPasswordKey, kGroup);
    const QString name = account();
    const QString password = Misc::base64ToStr(legacy);
    auto dropped = [] {
        qWarning() << "the remembered password of the settings file is dropped, not moved to a secret store";
    };
    if (name.isEmpty() || password.isEmpty()) {
        dropped();
        return;
    }
    // The callback holds its own copy of dropped, since the answer may come after this method has
    // returned.
    m_store.write(name, password, [dropped](bool kept) {
        if (!kept) dropped();
    });
}

QString RememberedPassword::account() const { return m_options.option(kNameKey, kGroup).toString(); }

void RememberedPassword::readPassword(const QString& account, PasswordStore::ReadDone done) {
    // An empty account still asks whether a store answers; no password comes with it.
    m_store.read(account, std::move(done));
}

void RememberedPassword::save(const QString& account, const QString& password, bool remember, bool forget,
                              PasswordStore::WriteDone done) {
    m_options.setOption(account, kNameKey, kGroup);
    // Whatever an older client left there goes; the file never holds a password.
    m_options.setOption(QString(), kLegacyPasswordKey, kGroup);
    if (!remember) {
        if (forget) m_store.remove(account);
        // Nothing was to be kept, so the answer is true without waiting for the removal. An empty
        // std::function would throw if called, hence the test.
        if (done) done(true);
        return;
    }
    m_store.write(account, password, std::move(done));
}
