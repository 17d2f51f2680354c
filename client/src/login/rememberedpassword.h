#pragma once

#include <QString>

class MOption;
class PasswordStore;

// The account last logged in with and its remembered password. The account is in the options store
// (group "security", key "name"); the password only in a PasswordStore, never in the options file.
// An older client's reversible "pass" is moved into the store once and cleared.
class RememberedPassword {
public:
    static constexpr const char* kGroup = "security";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kLegacyPasswordKey = "pass";

    RememberedPassword(PasswordStore& store, MOption& options);

    // Moves a stored "pass" into the store under the stored account and clears it; without a store
    // it is cleared all the same.
    void migrateLegacyPassword();
    bool canRemember();
    QString account() const;
    // The password remembered for the account; empty when none.
    QString password(const QString& account);
    // Stores the account; keeps the password for it when `remember`, else forgets the account's one
    // (unless `forget` is false: the account alone is stored). False when the password was to be
    // kept and could not be.
    bool save(const QString& account, const QString& password, bool remember, bool forget = true);

private:
    PasswordStore& m_store;
    MOption& m_options;
};
