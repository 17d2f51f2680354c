/*
 * Overrides the getters with constants or the two constructor arguments, so the role checks depend
 * on nothing but the number given.
 */
#pragma once

#include "login/zvsdklogininfo.h"

// A fixed log-in for the signalling tests: account and role as given.
class SignalTestLogin : public ZvSdkLoginInfo {
public:
    SignalTestLogin(const QString& account, int role) : m_account(account), m_role(role) {}
    QString clientVersion() const override { return "1.0.0"; }
    QString clientVersionNum() const override { return "100"; }
    // Roles 1, 3 and 11 count as teacher and 2 as student; for 0, both checks are false.
    bool isLoginAsTeacher() const override { return m_role == 1 || m_role == 11 || m_role == 3; }
    bool isLoginAsStudent() const override { return m_role == 2; }
    QString userId() const override { return m_account; }
    int loginRole() const override { return m_role; }

private:
    QString m_account;
    int m_role;
};
