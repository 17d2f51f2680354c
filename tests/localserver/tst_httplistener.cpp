// The HTTP listener's stop: idle kept-alive connections end at once, a request being answered still
// gets its reply. Its refusals: a sender waiting for "100 Continue" is refused instead when its
// headers say so, and one that sends its body anyway still reads the refusal.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "httpconnection.h"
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

// A route whose header check wants "X-Key: good", as the stores check a signature; its handler
// checks again (a sender that does not wait) and counts the body bytes it reads.
class HttpListenerRefusals : public ::testing::Test {
protected:
    static constexpr size_t kMaxBody = 80u << 20;

    void SetUp() override {
        HttpListener::Settings settings;
        settings.maxBodyBytes = kMaxBody;
        std::string error;
        ASSERT_TRUE(listener.start(
            "127.0.0.1", 0, settings, [this](httplib::Server& server) { install(server); }, error))
            << error;
    }
    static bool keyIsGood(const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("X-Key") == "good" && request.matches.size() == 2) return true;
        response.status = 403;
        response.set_content("refused\n", "text/plain");
        response.set_header("Connection", "close");
        return false;
    }
    void install(httplib::Server& server) {
        const char* pattern = R"(/put/(\w+))";
        listener.checkBeforeContinue("PUT", pattern, keyIsGood);
        server.Put(pattern, [this](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
            if (!keyIsGood(request, response)) return;
            reader([this](const char*, size_t size) {
                received += size;
                return true;
            });
            response.set_content("stored\n", "text/plain");
        });
    }
    static std::string head(const std::string& key, size_t length, bool expect) {
        return "PUT /put/thing HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Key: " + key +
               "\r\nContent-Length: " + std::to_string(length) + "\r\n" + (expect ? "Expect: 100-continue\r\n" : "") +
               "\r\n";
    }

    HttpListener listener;
    std::atomic<size_t> received{0};
};

TEST_F(HttpListenerRefusals, ASenderThatWaitsIsRefusedBeforeItSendsTheBody) {
    const struct {
        const char* what;
        const char* key;
        size_t length;
        int status;
    } cases[] = {{"refused by the route's check", "bad", 60u << 20, 403},
                 {"over the listener's limit", "good", kMaxBody + 1, 413}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpConnection connection("127.0.0.1", listener.port());
        ASSERT_TRUE(connection.send(head(c.key, c.length, true)));
        // The refusal, not "100 Continue", and then the end of the connection.
        EXPECT_EQ(c.status, connection.nextStatus());
        EXPECT_TRUE(connection.closedByServer());
    }
    EXPECT_EQ(0u, received.load());
}

TEST_F(HttpListenerRefusals, ASenderThatSendsTheBodyAnywayReadsTheRefusal) {
    const std::string body(6u << 20, 'x');
    for (bool expect : {true, false}) {
        SCOPED_TRACE(expect ? "after asking to continue" : "without asking");
        HttpConnection connection("127.0.0.1", listener.port());
        // All at once, refused or not: the whole body goes out, and the refusal is read after it.
        ASSERT_TRUE(connection.send(head("bad", body.size(), expect) + body));
        EXPECT_EQ(403, connection.nextStatus());
        EXPECT_EQ("refused\n", connection.lastBody());
        EXPECT_TRUE(connection.closedByServer());
    }
    EXPECT_EQ(0u, received.load());
}

TEST_F(HttpListenerRefusals, AGoodSenderThatWaitsIsToldToContinue) {
    const std::string body(1u << 20, 'x');
    HttpConnection connection("127.0.0.1", listener.port());
    ASSERT_TRUE(connection.send(head("good", body.size(), true)));
    EXPECT_EQ(100, connection.nextStatus());
    ASSERT_TRUE(connection.send(body));
    EXPECT_EQ(200, connection.nextStatus());
    EXPECT_EQ("stored\n", connection.lastBody());
    EXPECT_EQ(body.size(), received.load());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
