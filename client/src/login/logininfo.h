#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// What the client knows about the logged-in user: the account and password typed at log-in, the
// sign-on token, the web API's log-in reply, the latest-version reply and the support-role flag.
// A later log-in overwrites it. The plain password is kept only while the token request may still
// be sent again: sign-on clears it once the token arrives or both sign-on hosts have failed.
class LoginInfo {
public:
    void setLoginName(const QString& name);
    void setPassword(const QString& password);
    // The token and the reply's session are registered with the log redaction when stored.
    void setToken(const QString& token);
    void setSupportRole(bool supportRole);
    void setApiInfo(const QJsonObject& info);
    void setUpdateInfo(const QJsonValue& info);

    QString loginName() const { return m_loginName; }
    QString password() const { return m_password; }
    QString token() const { return m_token; }
    bool isSupportRole() const { return m_supportRole; }
    QJsonObject apiInfo() const { return m_apiInfo; }
    QJsonValue updateInfo() const { return m_updateInfo; }

    // Texts of the log-in reply: empty when absent or not a JSON string.
    QString userType() const;
    QString userSession() const;
    // The teacher's or the student's name, or "anonymous" when that is empty.
    QString username() const;
    QString avatar() const;
    bool isTeacher() const;
    bool isStudent() const;

private:
    QString text(const char* key) const;
    // The text of the first of the two keys the reply holds (present, even if empty).
    QString firstPresent(const char* first, const char* second) const;

    QString m_loginName;
    QString m_password;
    QString m_token;
    bool m_supportRole = false;
    QJsonObject m_apiInfo;
    QJsonValue m_updateInfo;
};
