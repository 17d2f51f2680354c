#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Joins the two log-ins a user needs into one: the web log-in through sign-on, then the signalling
// log-in; enters the signalling room of a joined lesson; passes a take-over of the session on as
// kickOff. One object on the GUI thread; it keeps no state beyond its connections.
class LoginManager : public QObject {
    Q_OBJECT
public:
    static LoginManager* instance();

    // Starts the web log-in; the outcome is one loginResult per call.
    void userLogin(const QString& account, const QString& password);
    // Enters the signalling room of the last joined lesson; the outcome is loginRoomResult.
    void roomLogin();
    // The map roomLogin hands to the signalling bridge, read from the web API client now.
    static QVariantMap roomJoinInfo();

public slots:
    void onOvLoginResult(bool result, QString error = QString());

signals:
    void loginResult(bool result, QString error = QString());
    void loginRoomResult(bool result, QString error = QString());
    void kickOff();

private:
    LoginManager();
};
