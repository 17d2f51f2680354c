#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "Sdk/utils/httper.h"
#include "localserverstart.h"

namespace orvane {
namespace localserver {

// A started local server with media relays on 127.0.0.1 .. 127.0.0.3 (free ports, quiet), and its
// HTTP calls made with the library's own client.
class MediaServerFixture : public ::testing::Test {
protected:
    static constexpr int kHosts = 3;

    void SetUp() override;
    void TearDown() override;

    std::string url(const std::string& path, const std::string& scheme = "http") const;
    zuva::HttpRs post(const std::string& path, const std::string& body, int timeoutSeconds = 5) const;
    // An admin call whose answer must be {"errorcode":0}.
    void admin(const std::string& path, const Json::Value& body) const;
    // The admin listing (GET /admin/media).
    Json::Value listing() const;
    int mediaPort() const { return server->media().port(); }
    MediaRelay& relay(int index) const { return *server->media().relays().at(static_cast<size_t>(index)); }

    std::unique_ptr<LocalServer> server;
};

// The body parsed by the library's own reader; null when it is no JSON object.
Json::Value parsed(const zuva::HttpRs& result);

}  // namespace localserver
}  // namespace orvane
