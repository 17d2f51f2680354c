/*
 * Starts one in-process server for each test and talks to it over HTTP with the library's own
 * client. SetUp has to succeed first, because the URL is built from the running server's port;
 * posts, admin calls and the listing go through that URL, and their replies through one JSON
 * reader.
 */
#include "mediafixture.h"

#include "Sdk/utils/jsonutil.h"

namespace orvane {
namespace localserver {

void MediaServerFixture::SetUp() {
    LocalServerOptions options;
    options.media = true;
    options.mediaHosts = kHosts;
    std::string error;
    server = startServer(options, error);
    ASSERT_TRUE(server) << error;
}

void MediaServerFixture::TearDown() {
    // TearDown also runs after a failed SetUp, when there may be no server.
    if (server) server->stop();
    server.reset();
}

std::string MediaServerFixture::url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(server->httpPort()) + path;
}

zuva::HttpRs MediaServerFixture::post(const std::string& path, const std::string& body, int timeoutSeconds) const {
    return zuva::Httper::getInstance()->postJSON(url(path), body, timeoutSeconds);
}

void MediaServerFixture::admin(const std::string& path, const Json::Value& body) const {
    const zuva::HttpRs result = post(path, zuva::json::write(body));
    EXPECT_EQ(200, result.httpCode) << path << " " << zuva::json::write(body) << ": " << result.replyBody;
    // With -1 as default, a reply without the code fails here.
    EXPECT_EQ(0, zuva::json::getInt(parsed(result), "errorcode", -1)) << result.replyBody;
}

Json::Value MediaServerFixture::listing() const {
    return parsed(zuva::Httper::getInstance()->get(url("/admin/media"), 5));
}

Json::Value parsed(const zuva::HttpRs& result) {
    Json::Value body;
    return zuva::json::parseObject(result.replyBody, body) ? body : Json::Value();
}

}  // namespace localserver
}  // namespace orvane
