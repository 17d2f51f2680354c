#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Joins the two log-ins a user needs into one: the web log-in through sign-on, then the signalling
// log-in; enters the signalling room of a joined lesson; passes a take-over of the session on as
// kickOff. One object on the GUI thread; besides its connections it keeps only whether the current
// attempt has had its outcome and whether it has started the signalling bridge.
class LoginManager : public QObject {
    Q_OBJECT
public:
    static LoginManager* instance();

    // Starts the web log-in; the outcome is one loginResult per call: the first of the web failure
    // and the signalling result. A later one (a session lost after the log-in, a second failure
    // report of the same attempt) is not passed on.
    void userLogin(const QString& account, const QString& password);
    // Enters the signalling room of the last joined lesson; the outcome is loginRoomResult.
    void roomLogin();
    // The map roomLogin hands to the signalling bridge, read from the web API client now.
    static QVariantMap roomJoinInfo();
    // Makes the signalling bridge (which starts the signalling and media SDKs) and follows it; once,
    // later calls do nothing. The web log-in needs neither, so the client starts them once the login
    // dialog is on the screen; a signalling log-in or room log-in starts them itself if they are not.
    void startSignalling();

public slots:
    void onOvLoginResult(bool result, QString error = QString());

private slots:
    void onSignalLoginResult(bool result, QString error);

signals:
    void loginResult(bool result, QString error = QString());
    void loginRoomResult(bool result, QString error = QString());
    void kickOff();

private:
    LoginManager();
    void answerAttempt(bool result, const QString& error);

    bool m_attemptOpen = false;
    bool m_signallingStarted = false;
};
