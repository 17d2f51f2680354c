/*
 * Checks that Httper verifies the server's certificate on https, for posts as well as downloads.
 * The certificates are made once for the suite, and each test starts a TLS server that presents
 * them. Whether that server is accepted depends on the CA file set in the shared Httper, which is
 * cleared after each test so that the next one starts without it.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/utils/httper.h"
#include "testcertificates.h"
#include "testsupport.h"

using zuva::Httper;
using zuva::HttpRs;
using zvtest::TestCertificates;

namespace {

class HttperTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates_ = new TestCertificates;
        // The result is kept so that each test can fail with a clear message instead of starting a
        // server without certificate files.
        ready_ = certificates_->make();
    }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }

    void SetUp() override {
        // A failed assertion here makes GoogleTest skip the test body but still run TearDown,
        // which is why TearDown checks server_ for null.
        ASSERT_TRUE(ready_) << "openssl could not make the test certificates";
        server_ = std::make_unique<zvtest::LocalHttpServer<httplib::SSLServer>>(certificates_->certFile().c_str(),
                                                                                certificates_->keyFile().c_str());
        // The TLS server of httplib reports a certificate or key it could not load through
        // is_valid().
        ASSERT_TRUE(server_->routes().is_valid());
        server_->routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("secure:" + req.body, "text/plain");
        });
        server_->start();
    }
    void TearDown() override {
        if (server_) server_->stop();
        // The CA file belongs to the shared Httper. Left in place, it would make the test that
        // expects a refusal pass its handshake.
        Httper::getInstance()->setCaFile("");
    }

    static TestCertificates* certificates_;
    static bool ready_;
    // Created in SetUp rather than as a plain member, because its constructor needs the
    // certificate paths.
    std::unique_ptr<zvtest::LocalHttpServer<httplib::SSLServer>> server_;
};

TestCertificates* HttperTlsTest::certificates_ = nullptr;
bool HttperTlsTest::ready_ = false;

}  // namespace

TEST_F(HttperTlsTest, UnknownCaIsRefused) {
    const HttpRs rs = Httper::getInstance()->postJSON(server_->url("https", "/echo"), "{}", 5);
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_PEER_FAILED_VERIFICATION);
    // rfind with position 0 is a prefix check: the refused request is still reported as https and
    // was not retried as plain http.
    EXPECT_EQ(rs.url.rfind("https://", 0), 0u);
}

TEST_F(HttperTlsTest, ConfiguredCaIsTrusted) {
    // The one difference from the refused case: the same server is now accepted because its issuer
    // is known.
    Httper::getInstance()->setCaFile(certificates_->caFile());
    const std::string url = server_->url("https", "/echo");
    const HttpRs rs = Httper::getInstance()->postJSON(url, R"({"a":1})", 5);
    EXPECT_TRUE(rs.success) << rs.getErrorInfo();
    EXPECT_EQ(rs.httpCode, 200);
    EXPECT_EQ(rs.replyBody, R"(secure:{"a":1})");
    EXPECT_EQ(rs.url, url);
}

TEST_F(HttperTlsTest, HostNameIsVerified) {
    // With the CA set, the chain itself is accepted, so the failure can be put down to the name.
    Httper::getInstance()->setCaFile(certificates_->caFile());
    // The certificate names 127.0.0.1 only.
    const HttpRs rs =
        Httper::getInstance()->postJSON("https://localhost:" + std::to_string(server_->port()) + "/echo", "{}", 5);
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(HttperTlsTest, DownloadVerifiesToo) {
    // This test needs a GET route and brings its own server. TearDown calls stop() on the
    // fixture's server once more.
    server_->stop();
    zvtest::LocalHttpServer<httplib::SSLServer> files(certificates_->certFile().c_str(),
                                                      certificates_->keyFile().c_str());
    files.routes().Get(
        "/f.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("content", "text/plain"); });
    files.start();
    zvtest::TempDir dir;
    // First refused without the CA, then repeated with it: the address and target stay the same,
    // so the CA alone makes the difference.
    EXPECT_FALSE(Httper::getInstance()->download(files.url("https", "/f.txt"), {}, dir.file("f.txt")).success);
    Httper::getInstance()->setCaFile(certificates_->caFile());
    const HttpRs rs = Httper::getInstance()->download(files.url("https", "/f.txt"), {}, dir.file("f.txt"));
    EXPECT_TRUE(rs.success) << rs.replyBody;
    EXPECT_EQ(zvtest::readFile(dir.file("f.txt")), "content");
}

TEST_F(HttperTlsTest, ConcurrentHttpsRequestsNeedNoLockingSetup) {
    // Set before the threads start and left alone while they run, so the shared setting is not
    // changed under a request.
    Httper::getInstance()->setCaFile(certificates_->caFile());
    const std::string url = server_->url("https", "/echo");
    constexpr int kThreads = 6;
    constexpr int kRequestsEach = 4;
    // Each thread writes its own int, which needs no lock, and the values are read after the join.
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads are running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequestsEach; ++i) {
                // Unique for each request, such as "2-3" for the fourth request of the third
                // thread, so a reply handed to the wrong caller is not counted.
                const std::string body = std::to_string(t) + "-" + std::to_string(i);
                const HttpRs rs = Httper::getInstance()->postJSON(url, body, 5);
                if (rs.success && rs.replyBody == "secure:" + body) ++ok[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // All 6 * 4 = 24 requests must succeed; counting per thread shows which one failed.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ok[t], kRequestsEach) << "thread " << t;
}
