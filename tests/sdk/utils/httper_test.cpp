/*
 * Sends requests through the shared Httper to small servers on the local machine and checks the
 * returned HttpRs against what the server received. The route handlers run on server threads and
 * note each request under a lock; a test reads that note once its call has returned. Success in an
 * HttpRs means that the transfer was completed, whatever the HTTP status says, and curlCode tells
 * why a transfer failed. The Httper is one object for the whole process, so settings made by a
 * test are put back after it.
 */
#include "Sdk/utils/httper.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"

using zuva::Httper;
using zuva::HttpRs;
using zvtest::LocalHttpServer;

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// limits.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What the plain test server saw of the last request.
struct SeenRequest {
    std::string method, contentType, body, contentLength, custom;
    // Adds up over the test while the other fields are overwritten. Zero shows that no recording
    // route was reached.
    int requests = 0;
};

// GoogleTest makes a new fixture for each test, so every test has its own server and a request
// count starting at zero.
class HttperTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& r = server_.routes();
        r.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("got:" + req.body, "text/plain");
        });
        r.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("hello", "text/plain");
        });
        r.Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        r.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::string parts;
            // Goes through the names in a fixed order, so the answer does not depend on the order
            // of the parts in the upload. Each part found is written as name[filename]=content;
            // and an absent one is skipped.
            for (const char* name : {"sendfile", "filename", "course", "kind"}) {
                if (!req.has_file(name)) continue;
                const auto part = req.get_file_value(name);
                parts += std::string(name) + "[" + part.filename + "]=" + part.content + ";";
            }
            res.set_content(parts, "text/plain");
        });
        r.Get("/file.bin", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The length is given because the data starts with a zero byte, where a plain C string
            // would end: 1 + 6 + 1 = 8 bytes.
            res.set_content(std::string("\0binary\xff", 8), "application/octet-stream");
        });
        // Started after the routes are registered, so no request can meet a half-filled route
        // table.
        server_.start();
    }
    void TearDown() override {
        // The proxy, CA file and trace setting live in the shared object and would otherwise leak
        // into the next test.
        Httper::getInstance()->setNetworkProxy("", 0);
        Httper::getInstance()->setCaFile("");
        Httper::getInstance()->setDebugTrace(false);
    }

    void record(const httplib::Request& req) {
        std::lock_guard<std::mutex> guard(seenLock_);
        seen_.method = req.method;
        seen_.contentType = req.get_header_value("Content-Type");
        seen_.contentLength = req.get_header_value("Content-Length");
        seen_.custom = req.get_header_value("X-Test");
        seen_.body = req.body;
        ++seen_.requests;
    }
    // Returns a copy made under the lock, since the handlers write the record on server threads.
    SeenRequest last() {
        std::lock_guard<std::mutex> guard(seenLock_);
        return seen_;
    }
    int requests() { return last().requests; }

    std::mutex seenLock_;
    SeenRequest seen_;
    // Declared last and so destroyed first: its handlers use seen_ and seenLock_, which must
    // outlive it.
    LocalHttpServer<> server_;
};

}  // namespace

TEST_F(HttperTest, PostJsonSendsJsonContentType) {
    const std::string url = server_.url("http", "/echo");
    const HttpRs rs = Httper::getInstance()->postJSON(url, R"({"session_token":"t"})", 5);
    EXPECT_TRUE(rs.success);
    EXPECT_EQ(rs.httpCode, 200);
    EXPECT_EQ(rs.curlCode, 0);
    EXPECT_EQ(rs.url, url);
    EXPECT_EQ(rs.replyBody, R"(got:{"session_token":"t"})");
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().contentType, "application/json;charset=UTF-8");
}

TEST_F(HttperTest, EmptyJsonBodyStillPosts) {
    const HttpRs rs = Httper::getInstance()->postJSON(server_.url("http", "/echo"), "", 5);
    EXPECT_TRUE(rs.success);
    EXPECT_EQ(rs.replyBody, "got:");
    EXPECT_EQ(last().method, "POST");
    // An empty body must still go out as a POST with a stated length of zero, and the JSON content
    // type stays.
    EXPECT_EQ(last().contentLength, "0");
    EXPECT_EQ(last().contentType, "application/json;charset=UTF-8");
}

TEST_F(HttperTest, FormPostSendsTheBodyAsFormData) {
    const HttpRs rs = Httper::getInstance()->post(server_.url("http", "/echo"), "a=1&b=two");
    EXPECT_TRUE(rs.success);
    EXPECT_EQ(rs.replyBody, "got:a=1&b=two");
    // The type libcurl gives to posted fields by default, in contrast to postJSON, which sends its
    // own.
    EXPECT_EQ(last().contentType, "application/x-www-form-urlencoded");
}

TEST_F(HttperTest, GetAndHeadCollectTheBody) {
    for (bool useHead : {false, true}) {
        const std::string url = server_.url("http", "/hello");
        const HttpRs rs = useHead ? Httper::getInstance()->head(url, 1) : Httper::getInstance()->get(url, 1);
        EXPECT_TRUE(rs.success);
        EXPECT_EQ(rs.httpCode, 200);
        EXPECT_EQ(rs.replyBody, "hello");
        // Holds for head() as well: it sends a GET and returns the body, so it saves no traffic
        // over get().
        EXPECT_EQ(last().method, "GET");
    }
}

TEST_F(HttperTest, NotFoundIsATransferSuccess) {
    const HttpRs rs = Httper::getInstance()->get(server_.url("http", "/missing"), 5);
    // A 404 is a completed transfer. Callers have to look at httpCode as well as success.
    EXPECT_TRUE(rs.success);
    EXPECT_EQ(rs.httpCode, 404);
    EXPECT_EQ(rs.replyBody, "no such page");
}

TEST_F(HttperTest, ErrorInfoHasTheFixedForm) {
    const std::string url = server_.url("http", "/hello");
    const HttpRs ok = Httper::getInstance()->get(url, 5);
    // The whole text is compared, with its leading space and the spelling "retrue", so any change
    // to the form shows up here.
    EXPECT_EQ(ok.getErrorInfo(), " url:" + url + " curl code:0 code msg:No error code:200 retrue:hello");

    const std::string refused = "http://127.0.0.1:" + std::to_string(zvtest::refusedPort()) + "/x";
    const HttpRs failed = Httper::getInstance()->get(refused, 5);
    // Without a connection the HTTP code is 0 and the body is empty, while curl code 7 and its
    // text name the cause.
    EXPECT_EQ(failed.getErrorInfo(), " url:" + refused + " curl code:7 code msg:" +
                                         curl_easy_strerror(CURLE_COULDNT_CONNECT) + " code:0 retrue:");
}

TEST_F(HttperTest, CurlFailedIsAllEmpty) {
    const HttpRs& failed = HttpRs::CurlFailed();
    EXPECT_FALSE(failed.success);
    EXPECT_TRUE(failed.replyBody.empty());
    EXPECT_EQ(failed.httpCode, 0);
    EXPECT_TRUE(failed.url.empty());
    // curlCode is 0 here although success is false, so a failure must be read from success and not
    // from curlCode.
    EXPECT_EQ(failed.curlCode, 0);
    // The same object is returned on each call, which is why a reference to it can be kept.
    EXPECT_EQ(&failed, &HttpRs::CurlFailed());
}

TEST_F(HttperTest, RefusedPortFailsAtOnce) {
    const auto start = Clock::now();
    const HttpRs rs =
        Httper::getInstance()->postJSON("http://127.0.0.1:" + std::to_string(zvtest::refusedPort()) + "/echo", "{}", 5);
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(rs.httpCode, 0);
    // A refusal is reported at once and does not use up the 5 second limit.
    EXPECT_LT(secondsSince(start), 1.0);
}

TEST_F(HttperTest, SilentServerFailsAtTheTimeOut) {
    zvtest::SilentServer silent;
    const auto start = Clock::now();
    const HttpRs rs = Httper::getInstance()->get("http://127.0.0.1:" + std::to_string(silent.port()) + "/", 1);
    const double took = secondsSince(start);
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_OPERATION_TIMEDOUT);
    // The lower bound shows that the 1 second limit was really waited for, with 0.1 seconds of
    // slack; the upper one leaves room for a slow machine.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 3.0);
}

// The real default: -1 means 10 seconds.
TEST_F(HttperTest, MinusOneTimeOutMeansTenSeconds) {
    zvtest::SilentServer silent;
    const auto start = Clock::now();
    const HttpRs rs =
        Httper::getInstance()->postJSON("http://127.0.0.1:" + std::to_string(silent.port()) + "/", "{}", -1);
    const double took = secondsSince(start);
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_OPERATION_TIMEDOUT);
    // The window from 9.9 to 13 seconds rules out both -1 being taken as an immediate limit and -1
    // being taken as no limit.
    EXPECT_GE(took, 9.9);
    EXPECT_LT(took, 13.0);
}

TEST_F(HttperTest, RequestsGoThroughTheProxyWhenSet) {
    zvtest::RecordingProxy proxy;
    Httper::getInstance()->setNetworkProxy("127.0.0.1", proxy.port());
    // The answer is expected from the proxy and not from port 1, so the body "proxied" shows which
    // way the request went.
    const HttpRs rs = Httper::getInstance()->get("http://127.0.0.1:1/room/user/add.do?x=1", 5);
    EXPECT_TRUE(rs.success);
    EXPECT_EQ(rs.replyBody, "proxied");
    ASSERT_EQ(proxy.requestLines().size(), 1u);
    // A proxy gets the full address in the request line, where a direct server would get just the
    // path. The query string must survive.
    EXPECT_EQ(proxy.requestLines()[0], "GET http://127.0.0.1:1/room/user/add.do?x=1 HTTP/1.1");

    Httper::getInstance()->setNetworkProxy("", 0);  // an empty host goes direct again
    const HttpRs direct = Httper::getInstance()->get(server_.url("http", "/hello"), 5);
    EXPECT_EQ(direct.replyBody, "hello");
    // Still one line: the direct request did not pass through the proxy.
    EXPECT_EQ(proxy.requestLines().size(), 1u);
}

TEST_F(HttperTest, FormUploadSendsFileNameAndFields) {
    zvtest::TempDir dir;
    dir.write("notes.txt", "file body");
    const HttpRs rs = Httper::getInstance()->formUploadFile(server_.url("http", "/upload"), dir.file("notes.txt"),
                                                            "renamed.txt", {{"course", "c1"}, {"kind", "doc"}});
    EXPECT_TRUE(rs.success);
    // The file part carries the name on disk, notes.txt. The name passed to the call travels as a
    // separate filename field, followed by the extra fields, whose brackets are empty because they
    // are not files.
    EXPECT_EQ(rs.replyBody, "sendfile[notes.txt]=file body;filename[]=renamed.txt;course[]=c1;kind[]=doc;");
}

TEST_F(HttperTest, FormUploadOfAMissingFileFails) {
    zvtest::TempDir dir;
    const HttpRs rs =
        Httper::getInstance()->formUploadFile(server_.url("http", "/upload"), dir.file("absent.txt"), "absent.txt", {});
    EXPECT_FALSE(rs.success);
    EXPECT_NE(rs.curlCode, 0);
    // The unreadable file stops the upload before the route handler sees a request.
    EXPECT_EQ(requests(), 0);
}

TEST_F(HttperTest, DownloadWritesTheFileAndSendsHeaders) {
    zvtest::TempDir dir;
    // Longer than the 8 bytes to come, so a download that did not truncate the file would leave
    // old text behind them.
    dir.write("out.bin", "old content that is longer");
    const std::string url = server_.url("http", "/file.bin");
    const HttpRs rs = Httper::getInstance()->download(url, {"X-Test: yes"}, dir.file("out.bin"));
    EXPECT_TRUE(rs.success);
    EXPECT_EQ(rs.httpCode, 200);
    EXPECT_EQ(rs.url, url);
    // The content goes to the file, so replyBody stays empty on success. On failure it carries the
    // error text.
    EXPECT_TRUE(rs.replyBody.empty());
    EXPECT_EQ(zvtest::readFile(dir.file("out.bin")), std::string("\0binary\xff", 8));
    EXPECT_EQ(last().custom, "yes");
}

TEST_F(HttperTest, DownloadToAnUnwritablePathFailsClearly) {
    zvtest::TempDir dir;
    // The parent folder does not exist and is not created by the download.
    const std::string target = dir.file("no-such-folder/out.bin");
    const HttpRs rs = Httper::getInstance()->download(server_.url("http", "/hello"), {}, target);
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_WRITE_ERROR);
    EXPECT_NE(rs.replyBody.find(target), std::string::npos);
    // The target is opened before anything is sent, so the server sees no request.
    EXPECT_EQ(requests(), 0);
}

TEST_F(HttperTest, DownloadFailureCarriesCurlsText) {
    zvtest::TempDir dir;
    const HttpRs rs = Httper::getInstance()->download(
        "http://127.0.0.1:" + std::to_string(zvtest::refusedPort()) + "/f", {}, dir.file("f"));
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_COULDNT_CONNECT);
    // Unlike get(), which leaves replyBody empty when the connection fails, download() puts curl's
    // text there.
    EXPECT_EQ(rs.replyBody, curl_easy_strerror(CURLE_COULDNT_CONNECT));
}

TEST_F(HttperTest, OnlyHttpAndHttpsAreFetched) {
    zvtest::TempDir dir;
    // The file exists, so the failure below comes from the refused protocol and not from a missing
    // path.
    dir.write("secret.txt", "local file");
    const HttpRs rs = Httper::getInstance()->get("file://" + dir.file("secret.txt"), 5);
    EXPECT_FALSE(rs.success);
    EXPECT_EQ(rs.curlCode, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(rs.replyBody.empty());
}

TEST_F(HttperTest, HttpsIsNeverRewrittenToHttp) {
    Httper::setUseHttpsSdk(false);
    // Switching https off through the setter has no effect on what isCanHttps reports.
    EXPECT_TRUE(Httper::isCanHttps());
    // The plain server would answer an http request; an https request must fail its handshake instead.
    const std::string url = server_.url("https", "/hello");
    const HttpRs rs = Httper::getInstance()->get(url, 5);
    EXPECT_FALSE(rs.success);
    // The result still names the https address, and the route was never reached in plain text.
    EXPECT_EQ(rs.url, url);
    EXPECT_EQ(requests(), 0);
}
