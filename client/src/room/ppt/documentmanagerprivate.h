#pragma once

#include <QByteArray>

// The process-wide credentials the document services are called with: the user token and the log-in
// id, both empty until set. Copies are handed out; safe from any thread.
QByteArray getUserToken();
QByteArray getLoginId();
// A token set here is also masked in every log line from then on.
void setUserToken(const QByteArray& token);
void setUserLoginId(const QByteArray& loginId);
