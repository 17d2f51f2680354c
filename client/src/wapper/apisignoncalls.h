#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "wapper/apiwrapperprivate.h"

class RsaPublicKeyEncryptor;

// Sign-on and browser links. A token request and a token log-in each try the first sign-on host
// and, after a failure, once the other one; the two counters of attempts left are shared by every
// log-in of the run.
class ApiSignOnCalls : public ApiCallFamily {
    Q_OBJECT
public:
    static constexpr const char* kSignOnRejectedText = "Account or password mistake, please login again";
    // A browser link stops signing in this long after it is made ("valid_until" beside the token and
    // address), so a link that lands in a log or a browser history is worthless soon after; the
    // sign-on service honours each link once and no longer than this.
    static constexpr qint64 kBrowserLinkLifetimeSeconds = 120;

    ApiSignOnCalls(ApiWrapperPrivate& core, ApiWrapper* facade);
    ~ApiSignOnCalls() override;

    void callToken(const QString& account, const QString& password);
    void openUrl(const QString& url, bool cleanSession = false);
    // The sign-on link of a web address for the browser; empty when it cannot be made.
    QString makeOvUrl(const QString& url);
    // Base64 of {"token","url"} encrypted with the sign-on public key; empty on failure.
    QByteArray getRsaData(const QString& url);
    int tokenAttemptsLeft() const { return m_tokenAttemptsLeft; }
    int tokenLoginAttemptsLeft() const { return m_tokenLoginAttemptsLeft; }

private:
    void onToken(const Reply& reply);
    void callTokenLogin(const QString& token);
    void onTokenLogin(const Reply& reply);
    // The sign-on public key of the configured file, read once per file; false with `error`.
    bool loadSignOnKey(QString& error);

    int m_tokenAttemptsLeft = 0;
    int m_tokenLoginAttemptsLeft = 0;
    std::unique_ptr<RsaPublicKeyEncryptor> m_signOnKey;
    QString m_signOnKeyFile;
};
