/*
 * Runs a local server on a temporary data folder for each test and talks to it over HTTP as a
 * signing client. A call's parameters are encoded and digested by testsigner, sent by get or post,
 * and the reply body comes back as JSON. Requests take their port from the shared server pointer,
 * so startServer must have succeeded first. Sign-on takes two steps: the token from the first
 * reply buys the session that later signed calls carry.
 */
#include "webfixture.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <ctime>

#include "Sdk/utils/jsonutil.h"
#include "peer/signalpeer.h"
#include "web/defaultsalt.h"

namespace orvane {
namespace localserver {

namespace testsigner {

// Bytes are read as unsigned so that one above 127 indexes the hex table correctly: 0xE9 gives
// hex[14] and hex[9], "%E9". The digest is taken over this text, so even the upper-case digits
// matter: "a b/" must become "a+b%2F".
std::string encode(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c == ' ') {
            out += '+';
        } else if (isalnum(c) && c < 0x80) {
            // The bound of 0x80 keeps the result independent of the locale, in which isalnum may
            // accept higher bytes.
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Only values are encoded; keys go out as given. {b: "x y", a: "1"} gives "a=1&b=x+y".
std::string joined(const Params& params) {
    std::string out;
    for (const auto& param : params) {  // std::map keeps byte order, which is the protocol's key order
        if (!out.empty()) out += '&';
        out += param.first + "=" + encode(param.second);
    }
    return out;
}

// Keys and separators stay out of the hash: {a: "1", b: "x y"} hashes "1x+y" followed by the salt.
std::string digest(const Params& params, const std::string& salt) {
    std::string source;
    for (const auto& param : params) source += encode(param.second);
    return md5Hex(source + salt);
}

std::string signedQuery(const Params& params, const std::string& salt) {
    return joined(params) + "&encode=" + digest(params, salt);
}

}  // namespace testsigner

void WebFixture::SetUp() {
    ASSERT_FALSE(dataDir.path().empty());
    std::string error;
    ASSERT_TRUE(startServer(&error)) << error;
}

void WebFixture::TearDown() { stopServer(); }

WebOptions WebFixture::webOptions() const {
    WebOptions options;
    options.dataDir = dataDir.file("data");
    options.keyBits = 1024;             // generating a 4096-bit key takes seconds; the program test does it
    options.passwordIterations = 1000;  // the seeded hashes only; the program test seeds at the real count
    return options;
}

// The member server is replaced only after the new one has started, so stop a running one first,
// as restartWith does.
bool WebFixture::startServer(std::string* error, const WebOptions* web) {
    LocalServerOptions options;
    options.web = web ? *web : webOptions();
    std::string message;
    // The qualifier is needed: inside the class the plain name finds this method instead.
    server = localserver::startServer(options, message, &serverLog);
    if (!server && error) *error = message;
    return server != nullptr;
}

// The options replace webOptions() entirely, so start from its result to keep the folder and the
// quick key and hash settings.
void WebFixture::restartWith(const WebOptions& options) {
    stopServer();
    std::string error;
    ASSERT_TRUE(startServer(&error, &options)) << error;
}

void WebFixture::stopServer() {
    if (server) server->stop();
    server.reset();
}

int WebFixture::port() const { return server->httpPort(); }

Json::Value WebFixture::parsed(const std::string& body) {
    Json::Value value;
    zuva::json::parse(body, value);
    return value;
}

// The target must arrive unaltered because its digest covers the encoded text. Without a reply the
// status is -1 and the body empty.
std::string WebFixture::get(const std::string& target, int* httpStatus) {
    httplib::Client client("127.0.0.1", port());
    client.set_url_encode(false);
    auto result = client.Get(target.c_str());
    if (httpStatus) *httpStatus = result ? result->status : -1;
    return result ? result->body : std::string();
}

std::string WebFixture::post(const std::string& target, const std::string& body, int* httpStatus) {
    httplib::Client client("127.0.0.1", port());
    client.set_url_encode(false);
    auto result = client.Post(target.c_str(), body, "application/x-www-form-urlencoded");
    if (httpStatus) *httpStatus = result ? result->status : -1;
    return result ? result->body : std::string();
}

// The added fields overwrite the caller's and must be set before signing, since the digest covers
// them too.
Json::Value WebFixture::api(Params params, const WebSession* session, bool post, int* httpStatus) {
    params["ver"] = "2";
    params["timestamp"] = std::to_string(std::time(nullptr));
    if (session) {
        params["user_session"] = session->session;
        params["user_type"] = session->userType;
    }
    const std::string query = testsigner::signedQuery(params, kDefaultSigningSalt);
    // The parameter post hides the method of that name, hence this->.
    return parsed(post ? this->post("/v2.php", query, httpStatus) : get("/v2.php?" + query, httpStatus));
}

Json::Value WebFixture::api(const std::string& act, const std::string& method, const WebSession& session,
                            Params extra) {
    extra["act"] = act;
    extra["method"] = method;
    return api(extra, &session);
}

Json::Value WebFixture::requestToken(const std::string& account, const std::string& password) {
    // The password travels as the Base64 of its Latin-1 bytes.
    std::string base64(4 * ((password.size() + 2) / 3) + 1, '\0');
    // EVP_EncodeBlock also writes a terminating NUL, which its returned length leaves out. 12
    // password bytes need 4 * (14 / 3) + 1 = 17, cut to 16.
    base64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]),
                                                      reinterpret_cast<const unsigned char*>(password.data()),
                                                      static_cast<int>(password.size()))));
    const Params params{{"account", account}, {"password", base64}};
    const std::string target = "/?act=client_sign&encode=" + testsigner::digest(params, kDefaultSigningSalt);
    return parsed(post(target, testsigner::joined(params)));
}

Json::Value WebFixture::tokenLogIn(const std::string& token) {
    const Params params{{"sso_channel", "client"}, {"sso_cookie", token}};
    return parsed(get("/?act=token&" + testsigner::signedQuery(params, kDefaultSigningSalt)));
}

// EXPECT is used because ASSERT cannot return from a function with a result; a failed log-in
// therefore still returns a session.
WebSession WebFixture::logIn(const std::string& account, const std::string& password) {
    WebSession session;
    const Json::Value token = requestToken(account, password);
    EXPECT_EQ(0, token["status"].asInt()) << zuva::json::write(token);
    const Json::Value data = tokenLogIn(token["data"].asString())["data"];
    session.session = data["user_session"].asString();
    session.userType = data["user_type"].asString();
    EXPECT_FALSE(session.session.empty()) << account;
    return session;
}

Json::Value WebFixture::admin(const std::string& path, const Json::Value& body) {
    return httpPostJson("127.0.0.1", port(), path, body);
}

Json::Value WebFixture::adminGet(const std::string& target) { return parsed(get(target)); }

}  // namespace localserver
}  // namespace orvane
