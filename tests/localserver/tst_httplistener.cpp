// The HTTP listener's stop: idle kept-alive connections end at once, a request being answered still
// gets its reply.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "httplistener.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class HttpListenerStop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(listener.start(
            "127.0.0.1", 0, {}, [this](httplib::Server& server) { install(server); }, error))
            << error;
        client.reset(new httplib::Client("127.0.0.1", listener.port()));
        client->set_keep_alive(true);
    }
    void install(httplib::Server& server) {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            entered = true;
            zvtest::waitFor([this] { return released.load(); }, milliseconds(10000));
            response.set_content("slow", "text/plain");
        });
    }

    HttpListener listener;
    std::unique_ptr<httplib::Client> client;
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

TEST_F(HttpListenerStop, AnIdleKeptAliveConnectionEndsAtOnce) {
    const auto reply = client->Get("/hello");
    ASSERT_TRUE(reply);
    ASSERT_EQ("hello", reply->body);
    // The connection stays open, idle: stop() used to wait out the keep-alive time for it.
    const auto before = Clock::now();
    listener.stop();
    EXPECT_LT(Clock::now() - before, HttpListener::kKeepAlive / 2);
}

TEST_F(HttpListenerStop, ARequestBeingAnsweredStillGetsItsReply) {
    auto reply = std::async(std::launch::async, [this] { return client->Get("/slow"); });
    ASSERT_TRUE(zvtest::waitFor([this] { return entered.load(); }, milliseconds(10000)));
    std::thread stopping([this] { listener.stop(); });
    // stop() ends the connection's reading side while the handler still runs.
    std::this_thread::sleep_for(milliseconds(100));
    released = true;
    const auto before = Clock::now();
    const auto result = reply.get();
    ASSERT_TRUE(result);
    EXPECT_EQ("slow", result->body);
    // Its connection, idle once the reply is written, ends then: stop() does not wait for it.
    stopping.join();
    EXPECT_LT(Clock::now() - before, HttpListener::kKeepAlive / 2);
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
