/*
 * Holds what the log-in steps learn about the user and answers questions from the stored log-in
 * reply. The getters read the reply at each call, so they follow whatever setApiInfo stored last;
 * before any reply the texts are empty, both role checks are false and the name is the translated
 * "anonymous". Teacher and student details sit under separate keys of one reply, and firstPresent
 * picks between them.
 */
#include "login/logininfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>

#include "zvlog/logredactor.h"

void LoginInfo::setLoginName(const QString& name) { m_loginName = name; }

void LoginInfo::setPassword(const QString& password) { m_password = password; }

void LoginInfo::setToken(const QString& token) {
    LogRedactor::addSecret(token);
    m_token = token;
}

void LoginInfo::setSupportRole(bool supportRole) { m_supportRole = supportRole; }

void LoginInfo::setApiInfo(const QJsonObject& info) {
    // Stored first because userSession() below reads m_apiInfo; asked earlier it would give the
    // previous reply's session.
    m_apiInfo = info;
    // Registered before the reply is logged, so the session never reaches a log file.
    LogRedactor::addSecret(userSession());
    qDebug() << "login info:" << QJsonDocument(info).toJson(QJsonDocument::Compact).constData();
}

void LoginInfo::setUpdateInfo(const QJsonValue& info) { m_updateInfo = info; }

QString LoginInfo::text(const char* key) const { return m_apiInfo.value(key).toString(); }

QString LoginInfo::firstPresent(const char* first, const char* second) const {
    // Presence decides, not content: with teacher_name "" and student_name "Li" the result is
    // empty, and username() then gives "anonymous".
    if (m_apiInfo.contains(first)) return text(first);
    if (m_apiInfo.contains(second)) return text(second);
    return QString();
}

QString LoginInfo::userType() const { return text("user_type"); }

QString LoginInfo::userSession() const { return text("user_session"); }

QString LoginInfo::username() const {
    const QString name = firstPresent("teacher_name", "student_name");
    return name.isEmpty() ? QCoreApplication::translate("LoginInfo", "anonymous") : name;
}

QString LoginInfo::avatar() const { return firstPresent("teacher_pic", "student_pic"); }

bool LoginInfo::isTeacher() const {
    const QString type = userType();
    return type == "1" || type == "11";
}

bool LoginInfo::isStudent() const {
    const QString type = userType();
    return type == "2" || type == "12";
}
