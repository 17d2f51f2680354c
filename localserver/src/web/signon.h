#pragma once

#include <cstdint>
#include <string>

#include "signonkeys.h"
#include "store/database.h"
#include "uploadstore.h"
#include "webcalltable.h"
#include "webreply.h"

namespace orvane {
namespace localserver {

// Sign-on and sessions: account and password give a one-use token, the token gives a session,
// a session identifies every later call. Tokens and sessions live in the database, so they
// survive a restart.
class SignOn {
public:
    // How long a token waits for its log-in, and how long a session lasts.
    static constexpr int64_t kTokenLifetimeSeconds = 300;
    static constexpr int64_t kSessionLifetimeSeconds = 24 * 3600;
    // A browser link that signs in carries the time it stops working ("valid_until", Unix seconds).
    // It signs in once, and only while that time has not passed and lies at most this far ahead: a
    // browser opens a link within seconds of the click, two minutes leave room for a cold browser
    // start on a slow machine, and a link copied from a log or a history later is worthless.
    static constexpr int64_t kBrowserLinkLifetimeSeconds = 120;
    // How far ahead of this server's clock a client's may run: its "valid_until" may lie that much
    // further ahead. Even on one machine the client reads the precise clock and std::time the
    // coarse one, so a link made just after a second began could otherwise be refused as expired.
    static constexpr int64_t kClientClockAheadSeconds = 30;

    SignOn(Database& database, const SignOnKeys& keys, const UploadStore& uploads);

    // "/?act=client_sign": the password arrives as Base64 of its Latin-1 bytes.
    WebReply requestToken(const std::string& account, const std::string& passwordBase64, int64_t now);
    // "/?act=token": the token's log-in data; the token cannot log in a second time.
    WebReply logIn(const std::string& token, int64_t now);
    // The caller behind a session, or the failure to answer.
    bool identify(const std::string& session, const std::string& userType, int64_t now, WebCaller& caller,
                  WebReply& failure);
    // The user of a session that has not expired (the document API's "user_token" too).
    static bool liveSession(Database& database, const std::string& session, int64_t now, int64_t& userId);
    // "/auth.php?auth=...": the page for a browser link. `status` is the HTTP status. A link with a
    // token signs in once, before its "valid_until" (see kBrowserLinkLifetimeSeconds).
    std::string browserPage(const std::string& auth, int64_t now, int& status);

    static std::string userTypeText(int userType) { return std::to_string(userType); }

private:
    bool loadCaller(int64_t userId, WebCaller& caller);

    Database& database_;
    const SignOnKeys& keys_;
    const UploadStore& uploads_;
};

}  // namespace localserver
}  // namespace orvane
