/*
 * Signs users in by steps and recognises them afterwards. requestToken trades an account and
 * password for a short-lived token, logIn trades that token once for a session, and identify turns
 * a session into a WebCaller on later calls. browserPage takes an encrypted link carrying the
 * token and shows a signed-in page while the session made from that token lives. The signon_tokens
 * row ties these steps together: its session column is null until logIn fills it.
 */
#include "signon.h"

#include "Sdk/utils/jsonutil.h"
#include "store/crypto.h"

namespace orvane {
namespace localserver {

namespace {

constexpr size_t kSecretBytes = 16;

// Tokens and sessions are kept only as their digests, so the database holds nothing that logs in.
std::string digestOf(const std::string& secret) { return crypto::sha256Hex(secret); }

// Latin-1 bytes as UTF-8 text (passwords are stored as the hash of their UTF-8 form).
std::string latin1ToUtf8(const std::string& latin1) {
    // Bytes below 0x80 stay as they are; the others become two bytes, the top two bits in the
    // first and the low six in the second. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    std::string text;
    for (char c : latin1) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xc0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return text;
}

// Both kinds of quote are replaced too, so the result fits inside an attribute value as well as in
// text.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// The title is escaped here but the body goes in as markup, so whoever builds the body must escape
// its text, as linkTo does.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) +
           "</title></head><body><h1>" + escapeHtml(title) + "</h1>" + body + "</body></html>\n";
}

// Only web addresses become links; anything else is shown as text.
std::string linkTo(const std::string& url) {
    const bool web = url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
    if (!web) return "<p>" + escapeHtml(url) + "</p>";
    return "<p><a href=\"" + escapeHtml(url) + "\">" + escapeHtml(url) + "</a></p>";
}

}  // namespace

SignOn::SignOn(Database& database, const SignOnKeys& keys, const UploadStore& uploads)
    : database_(database), keys_(keys), uploads_(uploads) {}

WebReply SignOn::requestToken(const std::string& account, const std::string& passwordBase64, int64_t now) {
    std::string password;
    if (account.empty() || !crypto::base64Decode(passwordBase64, password)) {
        return WebReply::failure(kWebBadRequest, "account and password (Base64) are required");
    }
    const Json::Value user = database_.row(
        "SELECT user_id, password_salt, password_hash, password_iterations FROM users WHERE account = ?", {account});
    crypto::PasswordHash stored;
    if (user.isObject()) {
        stored.saltHex = user["password_salt"].asString();
        stored.hashHex = user["password_hash"].asString();
        stored.iterations = user["password_iterations"].asInt();
    }
    // An unknown account and a wrong password get the same reply, so it does not tell which
    // accounts exist.
    if (!user.isObject() || !crypto::passwordMatches(latin1ToUtf8(password), stored)) {
        return WebReply::failure(kWebWrongPassword, "wrong account or password");
    }
    // Only unused tokens are cleared away. A used one must stay after its expiry, because
    // browserPage finds the session through it.
    database_.run("DELETE FROM signon_tokens WHERE expires_at < ? AND session IS NULL", {now});
    const std::string token = crypto::randomHex(kSecretBytes);
    // The table gets the digest; the token itself exists only in the reply and cannot be read back
    // later.
    if (database_.insert("INSERT INTO signon_tokens(token, user_id, expires_at) VALUES(?, ?, ?)",
                         {digestOf(token), user["user_id"].asInt64(), now + kTokenLifetimeSeconds}) < 0) {
        return WebReply::failure(kWebServerError, "the token could not be stored");
    }
    return WebReply::success(Json::Value(token));
}

WebReply SignOn::logIn(const std::string& token, int64_t now) {
    const Json::Value row =
        database_.row("SELECT user_id, expires_at, session FROM signon_tokens WHERE token = ?", {digestOf(token)});
    // A filled session column marks a used token. A token is still good in the second it expires.
    if (token.empty() || !row.isObject() || !row["session"].isNull() || row["expires_at"].asInt64() < now) {
        return WebReply::failure(kWebBadToken, "the sign-on token is unknown, used or expired");
    }
    WebCaller caller;
    // The user is loaded before the token is marked, so a missing user does not use it up.
    if (!loadCaller(row["user_id"].asInt64(), caller)) return WebReply::failure(kWebBadToken, "no such user");
    const std::string session = crypto::randomHex(kSecretBytes);
    // Marking the token and creating the session belong together. The order inside matters:
    // changes() has to be read straight after the UPDATE, before the INSERT replaces the count. If
    // two logins race with one token, the second update changes 0 rows and no second session is
    // made.
    const bool stored = database_.transaction([&] {
        // The token is used once: only the update that finds it unused may go on.
        return database_.run("UPDATE signon_tokens SET session = ? WHERE token = ? AND session IS NULL",
                             {digestOf(session), digestOf(token)}) &&
               database_.number("SELECT changes()") == 1 &&
               database_.insert("INSERT INTO sessions(session, user_id, expires_at) VALUES(?, ?, ?)",
                                {digestOf(session), caller.userId, now + kSessionLifetimeSeconds}) >= 0;
    });
    if (!stored) return WebReply::failure(kWebBadToken, "the sign-on token is unknown, used or expired");

    Json::Value data(Json::objectValue);
    data["user_type"] = userTypeText(caller.userType);
    data["user_session"] = session;
    data["user_id"] = Json::Int64(caller.userId);
    data["account"] = caller.account;
    const bool teacher = isTeacherType(caller.userType);
    // The member names depend on the user type: teacher_name and teacher_pic for teacher types,
    // student_name and student_pic for the rest.
    data[teacher ? "teacher_name" : "student_name"] = caller.name;
    data[teacher ? "teacher_pic" : "student_pic"] = caller.pic;
    return WebReply::success(data);
}

// On false, failure holds the reply to send. caller may already be filled by then, as the type is
// compared after loading, so use it only when the result is true.
bool SignOn::identify(const std::string& session, const std::string& userType, int64_t now, WebCaller& caller,
                      WebReply& failure) {
    int64_t userId = 0;
    if (!liveSession(database_, session, now, userId) || !loadCaller(userId, caller)) {
        failure = WebReply::failure(kWebNoSession, "user_session is unknown or expired; please log in again");
        return false;
    }
    if (userType != userTypeText(caller.userType)) {
        failure = WebReply::failure(kWebNoSession, "user_type does not match the session");
        return false;
    }
    return true;
}

// userId is written only on success; an empty, unknown or expired session leaves it alone.
bool SignOn::liveSession(Database& database, const std::string& session, int64_t now, int64_t& userId) {
    if (session.empty()) return false;
    const Json::Value row =
        database.row("SELECT user_id, expires_at FROM sessions WHERE session = ?", {digestOf(session)});
    if (!row.isObject() || row["expires_at"].asInt64() < now) return false;
    userId = row["user_id"].asInt64();
    return true;
}

// Reads the user afresh each time, so a changed user type or support flag applies to sessions that
// are already open.
bool SignOn::loadCaller(int64_t userId, WebCaller& caller) {
    const Json::Value user = database_.row(
        "SELECT user_id, account, name, pic, user_type, is_support FROM users WHERE user_id = ?", {userId});
    if (!user.isObject()) return false;
    caller.userId = user["user_id"].asInt64();
    caller.account = user["account"].asString();
    caller.name = user["name"].asString();
    caller.pic = uploads_.publicUrl(user["pic"].asString());
    caller.userType = user["user_type"].asInt();
    caller.isSupport = user["is_support"].asInt() != 0;
    return true;
}

// Checks the link in steps, each return setting status: it must decrypt and parse, be within its
// time, be unused, and belong to a live session. A failed step gives a page that says what to do
// next, or that the link is not valid.
std::string SignOn::browserPage(const std::string& auth, int64_t now, int& status) {
    std::string cipher;
    std::string plain;
    Json::Value link;
    // Each step reads what the one before it wrote, so the order must stay.
    if (!crypto::base64Decode(auth, cipher) || !keys_.decrypt(cipher, plain) || !zuva::json::parseObject(plain, link)) {
        status = 400;
        return page("This sign-on link is not valid", "<p>It was not made with this school's key.</p>");
    }
    const std::string token = zuva::json::getString(link, "token");
    const std::string url = zuva::json::getString(link, "url");
    // A link without a token signs nobody in: it shows its address without a time check and is not
    // recorded as used.
    if (token.empty()) {
        status = 200;
        return page("Not signed in", linkTo(url));
    }
    // The upper bound matters as much as the expiry: it limits how long a used link has to be
    // remembered. With a lifetime of 60 and 30 allowed ahead, for example, at 1000 a valid_until
    // from 1000 to 1090 passes, and the record of its use goes only after 1090.
    const Json::Value& validUntil = link["valid_until"];
    if (!validUntil.isIntegral() || validUntil.asInt64() < now ||
        validUntil.asInt64() > now + kBrowserLinkLifetimeSeconds + kClientClockAheadSeconds) {
        status = 403;
        return page("This sign-on link has expired", "<p>Please open it again from the client.</p>");
    }
    // Used links are remembered for as long as they could still be valid.
    database_.run("DELETE FROM used_browser_links WHERE used_at < ?",
                  {now - kBrowserLinkLifetimeSeconds - kClientClockAheadSeconds});
    // The insert is itself the test for reuse and relies on the table refusing a repeated digest.
    // The digest covers the decoded bytes, not the Base64 text. It is stored before the session
    // lookup, so a link whose session has ended is used up as well.
    if (database_.insert("INSERT INTO used_browser_links(digest, used_at) VALUES(?, ?)", {digestOf(cipher), now}) <
        0) {
        status = 403;
        return page("This sign-on link has been used", "<p>Please open it again from the client.</p>");
    }
    // Both tables hold the session as the same digest, which lets them join directly. A token that
    // was never used to log in has a null session and finds no row.
    const Json::Value row = database_.row(
        "SELECT users.name AS name FROM signon_tokens JOIN sessions ON sessions.session = signon_tokens.session "
        "JOIN users ON users.user_id = sessions.user_id WHERE signon_tokens.token = ? AND sessions.expires_at >= ?",
        {digestOf(token), now});
    if (!row.isObject()) {
        status = 403;
        return page("This sign-on link has expired", "<p>Please log in again.</p>");
    }
    status = 200;
    return page("Signed in as " + row["name"].asString(), linkTo(url));
}

}  // namespace localserver
}  // namespace orvane
