/*
 * Signs an account on in two requests and stores the result in the client's log-in record. The
 * first answer's data is the token, which the second request sends as its cookie. Both go through
 * replyOf(), which turns the client's asynchronous reply into a wait that keeps events running. A
 * failure in either request gives an empty object, and signOnAndLogIn() then returns false without
 * touching the record.
 */
#include "webtestlogin.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"

bool startWebServicesForProgram(LocalWebServer& server) {
    QString error;
    if (!server.start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // Comes after start(), since the addresses contain the port found there.
    server.configureClient();
    return true;
}

QJsonObject signOnForTests(ApiWrapperPrivate* d, const QString& account, const QString& password) {
    // Token request: the form body signed without a trailing "&", the digest in the address.
    QString signature;
    // One call yields two things: the returned form body and the signature, which goes into the
    // address below.
    const QByteArray form =
        d->getTokenParams(signature, {{"account", account}, {"password", password.toLatin1().toBase64()}});
    QNetworkRequest tokenRequest = d->generateSSORequest();
    tokenRequest.setUrl(QUrl(tokenRequest.url().toString() + "/?act=client_sign&" + signature));
    ApiWrapperPrivate::Reply token = replyOf(d, d->manager()->post(tokenRequest, form));
    QJsonValue data;
    if (!ApiWrapperPrivate::isSuccess(token.body, data)) {
        // The query is left out of the message because it carries the signature.
        qWarning() << "token request to" << tokenRequest.url().toString(QUrl::RemoveQuery) << "failed:" << token.body;
        return QJsonObject();
    }
    // Token log-in: signed without "ver" and "timestamp".
    const QByteArray query = d->getTokenParams({{"sso_channel", "client"}, {"sso_cookie", data.toString()}}, false);
    QNetworkRequest logInRequest = d->generateSSORequest();
    logInRequest.setUrl(QUrl(logInRequest.url().toString() + "/?act=token&" + QString::fromLatin1(query)));
    ApiWrapperPrivate::Reply reply = replyOf(d, d->manager()->get(logInRequest));
    if (!ApiWrapperPrivate::isSuccess(reply.body, data)) {
        qWarning() << "token log-in failed:" << reply.body;
        return QJsonObject();
    }
    return data.toObject();
}

void logInForTests(ApiWrapper& wrapper, const QJsonObject& reply) {
    wrapper.privatePart()->loginInfo().setApiInfo(reply);
}

bool signOnAndLogIn(ApiWrapper& wrapper, const QString& account, const QString& password) {
    const QJsonObject reply = signOnForTests(wrapper.privatePart(), account, password);
    if (reply.isEmpty()) return false;
    logInForTests(wrapper, reply);
    return true;
}

ApiWrapperPrivate::Reply replyOf(ApiWrapperPrivate* d, QNetworkReply* reply) {
    // Shared with the handler, which may still come after a wait that gave up.
    struct Outcome {
        ApiWrapperPrivate::Reply reply;
        bool finished = false;
    };
    auto outcome = std::make_shared<Outcome>();
    // Set beforehand, so a wait that gives up returns a failed reply and not one that looks like
    // an empty success.
    outcome->reply.networkError = true;
    d->onReply(reply, [outcome](const ApiWrapperPrivate::Reply& got) {
        outcome->reply = got;
        outcome->finished = true;
    });
    // qWaitFor() runs the event loop, without which the handler would not be called. The extra 10
    // s let the client's own transfer time-out come first and be delivered as a normal reply.
    if (!QTest::qWaitFor([outcome] { return outcome->finished; }, ApiWrapper::kTransferTimeoutMs + 10000)) {
        qWarning() << "no reply within the transfer time-out";
    }
    return outcome->reply;
}
