/*
 * Runs the web log-in and then the signalling log-in as one attempt with a single outcome.
 * userLogin() opens the attempt; a web failure closes it at once, while a web success leads on to
 * the signalling log-in, whose result closes it. m_attemptOpen is the gate: answerAttempt() passes
 * the first outcome on and only logs later ones.
 */
#include "login/loginmanager.h"

#include <QDebug>

#include "wapper/apiwrapper.h"
#include "wapper/zvsignalwrapper.h"

LoginManager* LoginManager::instance() {
    // Made at the first call and never deleted, so its destructor does not run while the process
    // tears down its statics.
    static LoginManager* const manager = new LoginManager();
    return manager;
}

LoginManager::LoginManager() {
    connect(ApiWrapper::instance(), &ApiWrapper::loginResult, this, &LoginManager::onOvLoginResult);
}

void LoginManager::startSignalling() {
    // A second pass would repeat the connections, and each signal would then arrive twice.
    if (m_signallingStarted) return;
    m_signallingStarted = true;
    ZvSignalWrapper* signalling = ZvSignalWrapper::instance();
    connect(signalling, &ZvSignalWrapper::loginResult, this, &LoginManager::onSignalLoginResult);
    connect(signalling, &ZvSignalWrapper::kickOff, this, &LoginManager::kickOff);
    connect(signalling, &ZvSignalWrapper::loginRoomResult, this, &LoginManager::loginRoomResult);
}

void LoginManager::userLogin(const QString& account, const QString& password) {
    m_attemptOpen = true;
    ApiWrapper::instance()->clientLogin(account, password);
}

void LoginManager::answerAttempt(bool result, const QString& error) {
    if (!m_attemptOpen) {
        qDebug() << "log-in outcome after the attempt was answered, not passed on:" << result << error;
        return;
    }
    // Closed before the signal goes out: a slot that calls userLogin() straight from loginResult
    // opens a new attempt, which clearing the flag afterwards would close again.
    m_attemptOpen = false;
    emit loginResult(result, error);
}

void LoginManager::onSignalLoginResult(bool result, QString error) { answerAttempt(result, error); }

void LoginManager::onOvLoginResult(bool result, QString error) {
    if (!result) {
        answerAttempt(false, error);
        return;
    }
    // The support role only decides the role inside support rooms later; the log-in does not wait.
    ApiWrapper* web = ApiWrapper::instance();
    web->callIsSupportRole();
    // The connections must exist before login() is called, or its result could be missed.
    startSignalling();
    ZvSignalWrapper::instance()->login(web);
}

QVariantMap LoginManager::roomJoinInfo() {
    const ApiWrapper* web = ApiWrapper::instance();
    QVariantMap info;
    info.insert("nickname", web->loginName());
    info.insert("userId", web->loginAccount());
    info.insert("role", web->loginRole());
    info.insert("roomId", web->roomId());
    info.insert("roomName", web->octId());
    return info;
}

void LoginManager::roomLogin() {
    startSignalling();
    ZvSignalWrapper::instance()->joinRoom(roomJoinInfo());
}
