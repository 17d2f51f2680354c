#pragma once

// The local server with its web services on a temporary data folder, and a client of the web API
// that signs its requests with a signer of its own (written from the protocol, not from any
// product code).

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <string>

#include "localserverstart.h"
#include "tempdir.h"

namespace orvane {
namespace localserver {

using Params = std::map<std::string, std::string>;

// The web API's value encoding and signature, as the client does them.
namespace testsigner {
std::string encode(const std::string& bytes);
std::string md5Hex(const std::string& bytes);
// "k1=v1&k2=v2..." in key order, and the digest over the encoded values and the salt.
std::string joined(const Params& params);
std::string digest(const Params& params, const std::string& salt);
// The signed query of the web API: joined params then "&encode=digest".
std::string signedQuery(const Params& params, const std::string& salt);
}  // namespace testsigner

struct WebSession {
    std::string session;
    std::string userType;
};

class WebFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (again) on the same data folder, with webOptions() or `options`; false with the error.
    bool startServer(std::string* error = nullptr, const WebOptions* options = nullptr);
    // Stops the server and starts it again with `options`.
    void restartWith(const WebOptions& options);
    void stopServer();
    WebOptions webOptions() const;

    // A signed call of the web API (ver, timestamp and, with a session, user_session/user_type added).
    Json::Value api(Params params, const WebSession* session, bool post = false, int* httpStatus = nullptr);
    Json::Value api(const std::string& act, const std::string& method, const WebSession& session, Params extra = {});
    // The two sign-on steps, then both together.
    Json::Value requestToken(const std::string& account, const std::string& password);
    Json::Value tokenLogIn(const std::string& token);
    WebSession logIn(const std::string& account, const std::string& password);

    // Raw requests on the server's main HTTP port (query strings sent as given).
    std::string get(const std::string& target, int* httpStatus = nullptr);
    std::string post(const std::string& target, const std::string& body, int* httpStatus = nullptr);
    Json::Value admin(const std::string& path, const Json::Value& body);
    Json::Value adminGet(const std::string& target);
    int port() const;

    static Json::Value parsed(const std::string& body);

    zvtest::TempDir dataDir;
    CollectedLog serverLog;
    std::unique_ptr<LocalServer> server;
};

}  // namespace localserver
}  // namespace orvane
