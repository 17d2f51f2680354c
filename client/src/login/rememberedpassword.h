#pragma once

#include <QString>

#include "login/passwordstore.h"

class MOption;

// The account last logged in with and its remembered password. The account is in the options store
// (group "security", key "name"); the password only in a PasswordStore, never in the options file.
// An older client's reversible "pass" is moved into the store once and cleared. The store's answers
// come later (see PasswordStore); nothing here waits for them.
class RememberedPassword {
public:
    static constexpr const char* kGroup = "security";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kLegacyPasswordKey = "pass";

    RememberedPassword(PasswordStore& store, MOption& options);

    // Clears a stored "pass" and hands it to the store under the stored account; without a store it
    // is only cleared.
    void migrateLegacyPassword();
    QString account() const;
    // Whether a store answers, and the password remembered for `account` (empty when none).
    void readPassword(const QString& account, PasswordStore::ReadDone done);
    // Stores the account; keeps the password for it when `remember`, else forgets the account's one
    // (unless `forget` is false: the account alone is stored). `done` hears false when the password
    // was to be kept and could not be.
    void save(const QString& account, const QString& password, bool remember, bool forget = true,
              PasswordStore::WriteDone done = PasswordStore::WriteDone());

private:
    PasswordStore& m_store;
    MOption& m_options;
};
