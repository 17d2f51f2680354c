#pragma once

#include <QString>
#include <atomic>

#include "login/zvsdklogininfo.h"

// A log-in whose role a test may change while the bridges read it from other threads: 1 and 11 teacher,
// 2 student, anything else neither.
class MediaTestLogin : public ZvSdkLoginInfo {
public:
    MediaTestLogin(const QString& account, int role) : m_account(account), m_role(role) {}
    void setRole(int role) { m_role = role; }

    QString clientVersion() const override { return "1.0.0"; }
    QString clientVersionNum() const override { return "100"; }
    bool isLoginAsTeacher() const override { return m_role == 1 || m_role == 11; }
    bool isLoginAsStudent() const override { return m_role == 2; }
    QString userId() const override { return m_account; }
    int loginRole() const override { return m_role; }

private:
    const QString m_account;
    std::atomic<int> m_role;
};
