// The object store's signed PUT on both hosts, with a signer of the test's own written from the
// protocol (HMAC-SHA1 over the request's lines, Base64), itself checked against openssl's command.
#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <filesystem>

#include "Sdk/utils/jsonutil.h"
#include "docs/childprocess.h"
#include "docs/converter.h"
#include "docs/docpages.h"
#include "httpconnection.h"
#include "localserverstart.h"
#include "storesigner.h"
#include "tempdir.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using storesigner::base64;
using storesigner::hex;
using storesigner::hmacSha1;
using storesigner::httpDate;

const char* const kKeyId = "TESTKEYID0123456";
const char* const kSecret = "testsecretof30lettersanddigits";
const char* const kBucket = "test-bucket";
// Failed conversions: two tries within a window short enough to wait out.
constexpr int kTriesPerWindow = 2;
const std::chrono::milliseconds kTryWindow{zvtest::scaledMs(2000)};

class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalServerOptions options;
        options.web.dataDir = folder.file("data");
        options.web.keyBits = 1024;
        options.web.passwordIterations = 1000;
        options.docs.enabled = true;
        options.docs.warmAtStart = false;
        options.docs.store = {kKeyId, kSecret, kBucket};
        options.docs.storeMaxBytes = 4096;
        options.docs.conversion.triesPerWindow = kTriesPerWindow;
        options.docs.conversion.tryWindow = kTryWindow;
        std::string error;
        server = startServer(options, error);
        ASSERT_TRUE(server) << error;
    }

    // The client's signed PUT, with `change` applied to the headers before it goes.
    httplib::Result put(int port, const std::string& name, const std::string& body,
                        const std::function<void(httplib::Headers&)>& change = nullptr) {
        const std::string date = httpDate(time(nullptr));
        const std::string signature =
            base64(hmacSha1(kSecret, "PUT\n\nimage/png\n" + date + "\n/" + std::string(kBucket) + "/" + name));
        httplib::Headers headers = {{"Date", date},
                                    {"Host", std::string(kBucket) + ".store.example"},
                                    {"Authorization", std::string("OSS ") + kKeyId + ":" + signature}};
        if (change) change(headers);
        httplib::Client client("127.0.0.1", port);
        return client.Put(("/" + name).c_str(), headers, body, "image/png");
    }

    // One ask of the conversion call; its answer, or null when there was none.
    Json::Value transfer(const std::string& form) {
        httplib::Client client("127.0.0.1", downloadPort());
        auto result = client.Post("/zuva/common/task/transfer.do", form, "application/x-www-form-urlencoded");
        Json::Value answer;
        if (result) zuva::json::parse(result->body, answer);
        return answer;
    }
    // Asks until the job is no longer under way; the final answer.
    Json::Value transferUntilAnswered(const std::string& form) {
        Json::Value answer;
        zvtest::waitFor([&] {
            answer = transfer(form);
            return answer.isObject() && answer["code"] != "0";
        });
        return answer;
    }

    int bucketPort() const { return server->web()->uploadPort(); }
    int downloadPort() const { return server->httpPort(); }

    zvtest::TempDir folder;
    std::unique_ptr<LocalServer> server;
};

TEST_F(ObjectStoreTest, TheTestSignerAgreesWithOpenssl) {
    const std::string message = "PUT\n\nimage/png\nMon, 14 Dec 2026 02:00:00 GMT\n/test-bucket/0123.pptx";
    ChildProcess::Launch launch;
    launch.argv = {"/bin/sh", "-c", "printf '%s' \"$MESSAGE\" | /usr/bin/openssl dgst -sha1 -hmac \"$KEY\""};
    launch.environment = {"MESSAGE=" + message, std::string("KEY=") + kSecret};
    launch.pipeIn = false;
    std::string output, error;
    ASSERT_TRUE(runProgram(launch, std::chrono::milliseconds(10000), output, error)) << error;
    EXPECT_NE(std::string::npos, output.find(hex(hmacSha1(kSecret, message)))) << output;
}

TEST_F(ObjectStoreTest, ASignedPutIsServedOnBothHosts) {
    const std::string body = "<html><script>alert(1)</script></html>";
    const struct {
        int port;
        const char* name;
    } puts[] = {{bucketPort(), "0123456789abcdef0123456789abcdef.html"},
                {downloadPort(), "fedcba9876543210fedcba9876543210.PPTX"}};
    for (const auto& p : puts) {
        SCOPED_TRACE(p.name);
        auto reply = put(p.port, p.name, body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(200, reply->status) << reply->body;
        for (int port : {bucketPort(), downloadPort()}) {
            httplib::Client client("127.0.0.1", port);
            auto back = client.Get((std::string("/") + p.name).c_str());
            ASSERT_TRUE(back);
            EXPECT_EQ(200, back->status);
            EXPECT_EQ(body, back->body);
            // Never served as a page.
            EXPECT_EQ("application/octet-stream", back->get_header_value("Content-Type"));
            EXPECT_EQ("nosniff", back->get_header_value("X-Content-Type-Options"));
        }
    }
}

TEST_F(ObjectStoreTest, BadSignaturesDatesLengthsAndNamesAreRefused) {
    const std::string name = "00112233445566778899aabbccddeeff.pdf";
    const struct {
        const char* what;
        std::function<void(httplib::Headers&)> change;
        int status;
    } cases[] = {
        {"changed signature byte",
         [](httplib::Headers& h) {
             auto it = h.find("Authorization");
             std::string value = it->second;
             value[value.size() - 2] = value[value.size() - 2] == 'A' ? 'B' : 'A';
             it->second = value;
         },
         403},
        {"date 20 minutes off",
         [](httplib::Headers& h) {
             // Signed for that date, so only the window refuses it.
             const std::string date = httpDate(time(nullptr) - 20 * 60);
             h.find("Date")->second = date;
             h.find("Authorization")->second =
                 std::string("OSS ") + kKeyId + ":" +
                 base64(hmacSha1(kSecret, "PUT\n\nimage/png\n" + date + "\n/" + std::string(kBucket) +
                                              "/00112233445566778899aabbccddeeff.pdf"));
         },
         403},
        {"other key id",
         [](httplib::Headers& h) {
             std::string& value = h.find("Authorization")->second;
             value.replace(4, 16, "OTHERKEYID012345");
         },
         403},
        {"no date", [](httplib::Headers& h) { h.erase("Date"); }, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = put(bucketPort(), name, "%PDF-1.4", c.change);
        ASSERT_TRUE(reply);
        EXPECT_EQ(c.status, reply->status);
    }
    // Too large, then a name outside the pattern.
    auto large = put(bucketPort(), name, std::string(5000, 'x'));
    ASSERT_TRUE(large);
    EXPECT_NE(200, large->status);
    for (const char* bad : {"0123.pdf", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef.p-f"}) {
        auto reply = put(downloadPort(), bad, "x");
        ASSERT_TRUE(reply);
        EXPECT_NE(200, reply->status) << bad;
    }
    // A body without a length (chunked) is refused.
    httplib::Client client("127.0.0.1", bucketPort());
    const std::string date = httpDate(time(nullptr));
    httplib::Headers headers = {
        {"Date", date},
        {"Authorization", std::string("OSS ") + kKeyId + ":" +
                              base64(hmacSha1(kSecret, "PUT\n\nimage/png\n" + date + "\n/" + kBucket + "/" + name))}};
    auto chunked = client.Put(("/" + name).c_str(), headers,
                              [](size_t offset, httplib::DataSink& sink) {
                                  if (offset == 0) sink.write("%PDF", 4);
                                  sink.done();
                                  return true;
                              },
                              "image/png");
    // The store may answer and close before the body is written, which the client reports as no reply.
    EXPECT_TRUE(!chunked || chunked->status != 200);
    httplib::Client reader("127.0.0.1", downloadPort());
    auto missing = reader.Get(("/" + name).c_str());
    ASSERT_TRUE(missing);
    EXPECT_EQ(404, missing->status);
}

// A sender that waits for "100 Continue" (curl does for every large body) hears a refusal instead,
// before it sends a byte of the body; one that sends the body anyway still reads the refusal, and
// nothing is stored. A good one is told to go on and its body is stored.
TEST_F(ObjectStoreTest, ARefusalIsAnsweredBeforeTheBodyAndReadAfterOne) {
    const std::string name = "77777777777777777777777777777777.pdf";
    auto head = [&](size_t length, const std::string& date, const std::string& authorization) {
        std::string text = "PUT /" + name + " HTTP/1.1\r\nHost: " + kBucket + ".store.example\r\nDate: " + date +
                           "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(length) +
                           "\r\nExpect: 100-continue\r\n";
        if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
        return text + "\r\n";
    };
    const std::string stored = server->web()->dataFolder() + "/uploads/" + name;
    {
        SCOPED_TRACE("unsigned, 60 MiB, waiting");
        HttpConnection connection("127.0.0.1", bucketPort());
        ASSERT_TRUE(connection.send(head(60u << 20, httpDate(time(nullptr)), "")));
        EXPECT_EQ(403, connection.nextStatus());
        EXPECT_EQ("SignatureDoesNotMatch\n", connection.lastBody());
        EXPECT_TRUE(connection.closedByServer());
    }
    // The download host's listener takes far smaller bodies than the store: it refuses on the length.
    const struct {
        int port;
        int status;
    } anyway[] = {{bucketPort(), 403}, {downloadPort(), 413}};
    for (const auto& a : anyway) {
        SCOPED_TRACE("unsigned, 6 MiB sent at once, port " + std::to_string(a.port));
        const std::string body(6u << 20, 'x');
        HttpConnection connection("127.0.0.1", a.port);
        ASSERT_TRUE(connection.send(head(body.size(), httpDate(time(nullptr)), "") + body));
        EXPECT_EQ(a.status, connection.nextStatus());
        EXPECT_TRUE(connection.closedByServer());
    }
    EXPECT_FALSE(std::filesystem::exists(stored));
    EXPECT_FALSE(std::filesystem::exists(stored + ".part"));

    const std::string body = "%PDF-1.4 waited for";
    const std::string date = httpDate(time(nullptr));
    HttpConnection connection("127.0.0.1", bucketPort());
    ASSERT_TRUE(connection.send(
        head(body.size(), date, storesigner::authorization(kKeyId, kSecret, kBucket, "", "image/png", date, name))));
    EXPECT_EQ(100, connection.nextStatus());
    ASSERT_TRUE(connection.send(body));
    EXPECT_EQ(200, connection.nextStatus());
    EXPECT_EQ(body, zvtest::readFile(stored));
}

// Content-MD5 is signed and compared with the body: a body other than the one signed is refused and
// leaves nothing behind, neither the object nor a partial file.
TEST_F(ObjectStoreTest, ABodyUnlikeItsContentMd5IsRefusedAndNothingIsStored) {
    const std::string signedBody = "%PDF-1.4 the signed lesson";
    const std::string md5 = base64(storesigner::md5(signedBody));
    const struct {
        const char* what;
        const char* name;
        std::string body;
        int status;
    } cases[] = {{"other bytes", "55555555555555555555555555555555.pdf", "%PDF-1.4 the other lesson", 400},
                 {"the signed bytes", "66666666666666666666666666666666.pdf", signedBody, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = put(bucketPort(), c.name, c.body, [&](httplib::Headers& h) {
            const std::string date = h.find("Date")->second;
            h.emplace("Content-MD5", md5);
            h.find("Authorization")->second =
                storesigner::authorization(kKeyId, kSecret, kBucket, md5, "image/png", date, c.name);
        });
        ASSERT_TRUE(reply);
        EXPECT_EQ(c.status, reply->status) << reply->body;
        httplib::Client client("127.0.0.1", downloadPort());
        auto back = client.Get((std::string("/") + c.name).c_str());
        ASSERT_TRUE(back);
        EXPECT_EQ(c.status == 200 ? 200 : 404, back->status);
    }
    EXPECT_EQ("BadDigest\n", put(bucketPort(), cases[0].name, cases[0].body, [&](httplib::Headers& h) {
                                 const std::string date = h.find("Date")->second;
                                 h.emplace("Content-MD5", md5);
                                 h.find("Authorization")->second = storesigner::authorization(
                                     kKeyId, kSecret, kBucket, md5, "image/png", date, cases[0].name);
                             })->body);
    // Of the refused object the store's folder holds nothing, not even a partial file.
    for (const auto& entry : std::filesystem::directory_iterator(server->web()->dataFolder() + "/uploads"))
        EXPECT_NE(0u, entry.path().filename().string().find("5555")) << entry.path();
}

// The uploader reports the bucket host's address; the conversion takes it, and the download
// host's, as a file of this server (a PDF needs no LibreOffice).
TEST_F(ObjectStoreTest, AStoredObjectIsConvertedByEitherAddress) {
    const std::string name = "0123456789abcdef0123456789abcdef.pdf";
    auto reply = put(bucketPort(), name, docpages::textPdf({"lesson"}, 200, 100));
    ASSERT_TRUE(reply);
    ASSERT_EQ(200, reply->status);
    for (int port : {bucketPort(), downloadPort()}) {
        SCOPED_TRACE(port);
        const std::string form =
            "download_url=http://127.0.0.1:" + std::to_string(port) + "/" + name + "&source_type=pdf&target_type=jpg";
        const Json::Value answer = transferUntilAnswered(form);
        EXPECT_EQ("1", answer["code"].asString()) << zuva::json::write(answer);
        EXPECT_EQ("1.jpg", answer["data"]["file_transfer_result"][0].asString());
    }
}

// A conversion asked for before its file was stored fails; each later ask is a new try, as many
// as the window allows, so once the file is there the document converts.
TEST_F(ObjectStoreTest, AFailedConversionIsTriedAgainAfterItsFileIsStored) {
    const std::string name = "44444444444444444444444444444444.pdf";
    const std::string url = "http://127.0.0.1:" + std::to_string(bucketPort()) + "/" + name;
    const std::string form = "download_url=" + url + "&source_type=pdf&target_type=jpg";
    auto tries = [&] {
        httplib::Client client("127.0.0.1", downloadPort());
        auto listing = client.Get("/admin/docs");
        Json::Value parsed;
        if (listing) zuva::json::parse(listing->body, parsed);
        for (const Json::Value& job : parsed["jobs"])
            if (job["key"] == Converter::keyOf(url, "jpg", -1)) return job["tries"].asInt();
        return -1;
    };
    for (int attempt = 1; attempt <= kTriesPerWindow; ++attempt) {
        SCOPED_TRACE(attempt);
        const Json::Value failed = transferUntilAnswered(form);
        EXPECT_EQ("2", failed["code"].asString()) << zuva::json::write(failed);
        EXPECT_EQ("file not found", failed["msg"].asString());
        EXPECT_EQ(attempt, tries());
    }
    // The window's tries are used up: the failure is answered and nothing runs.
    EXPECT_EQ("2", transfer(form)["code"].asString());
    EXPECT_EQ(kTriesPerWindow, tries());

    auto reply = put(bucketPort(), name, docpages::textPdf({"stored late"}, 200, 100));
    ASSERT_TRUE(reply);
    ASSERT_EQ(200, reply->status);
    Json::Value done;
    EXPECT_TRUE(zvtest::waitFor(
        [&] {
            done = transfer(form);
            return done["code"] == "1";
        },
        kTryWindow + std::chrono::milliseconds(zvtest::scaledMs(10000))))
        << zuva::json::write(done);
    EXPECT_EQ("1.jpg", done["data"]["file_transfer_result"][0].asString());
    EXPECT_EQ(kTriesPerWindow + 1, tries());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
