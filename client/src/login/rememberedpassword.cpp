#include "login/rememberedpassword.h"

#include <QDebug>

#include "common/misc.h"
#include "common/moption.h"
#include "login/passwordstore.h"

RememberedPassword::RememberedPassword(PasswordStore& store, MOption& options) : m_store(store), m_options(options) {}

void RememberedPassword::migrateLegacyPassword() {
    const QString legacy = m_options.option(kLegacyPasswordKey, kGroup).toString();
    if (legacy.isEmpty()) return;
    const QString name = account();
    const QString password = Misc::base64ToStr(legacy);
    if (name.isEmpty() || password.isEmpty() || !m_store.write(name, password)) {
        qWarning() << "the remembered password of the settings file is dropped, not moved to a secret store";
    }
    m_options.setOption(QString(), kLegacyPasswordKey, kGroup);
}

bool RememberedPassword::canRemember() { return m_store.isAvailable(); }

QString RememberedPassword::account() const { return m_options.option(kNameKey, kGroup).toString(); }

QString RememberedPassword::password(const QString& account) {
    return account.isEmpty() ? QString() : m_store.read(account);
}

bool RememberedPassword::save(const QString& account, const QString& password, bool remember, bool forget) {
    m_options.setOption(account, kNameKey, kGroup);
    // Whatever an older client left there goes; the file never holds a password.
    m_options.setOption(QString(), kLegacyPasswordKey, kGroup);
    if (!remember) {
        if (forget) m_store.remove(account);
        return true;
    }
    return m_store.write(account, password);
}
