#pragma once

// Signs a demo account on at the local web services through the client's own signing and request
// builders, for tests that need a web API session without the log-in coordinator.

#include <QJsonObject>
#include <QString>

#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"

class ApiWrapper;
class LocalWebServer;
class QNetworkReply;

// Starts the local web services for a whole program and points the client at them; prints why on
// standard error when they cannot start.
bool startWebServicesForProgram(LocalWebServer& server);
// The log-in reply's data (with "user_session"), or an empty object when sign-on failed.
QJsonObject signOnForTests(ApiWrapperPrivate* d, const QString& account, const QString& password);
// Stores a log-in reply in the client's log-in record, as a completed log-in does.
void logInForTests(ApiWrapper& wrapper, const QJsonObject& reply);
// Signs the account on and stores the reply as a completed log-in does; false when sign-on failed.
bool signOnAndLogIn(ApiWrapper& wrapper, const QString& account, const QString& password);
// The client's log-in record says this process is logged in with the user type ("1" teacher, "2"
// student) and, when given, the teacher's name; nothing is signed on.
inline void logInAsRole(const QString& userType, const QString& teacherName = QString()) {
    QJsonObject record{{"user_type", userType}};
    if (!teacherName.isEmpty()) record.insert("teacher_name", teacherName);
    ApiWrapper::instance()->privatePart()->loginInfo().setApiInfo(record);
}
// Waits (in the test, never in the client) for a reply the client's own handler reads; a reply
// that never finishes comes back empty with networkError set, after the transfer time-out and more.
ApiWrapperPrivate::Reply replyOf(ApiWrapperPrivate* d, QNetworkReply* reply);
