/*
 * Drives a ZuvaLogPrivate against LogSink, a local HTTP endpoint whose reply each test chooses,
 * and checks what is sent, when, and what is kept after a failure. A record either goes out at
 * once in a body of its own or joins the pending batch. A body that is not delivered is retained
 * until a later retry gets it through. Uploads finish in the background, so the tests wait on
 * finishedUploads() or on the sink's counts before they look at the outcome. Other tests cover the
 * address list, the redaction of secrets, shutdown and recording from several threads.
 */
#include <gtest/gtest.h>

#include <set>

#include "Sdk/utils/httper.h"
#include "Sdk/utils/zuvahttpmsg.h"
#include "eventlog_support.h"
#include "sockets.h"

using zuva::HttpRs;
using zuva::ZuvaLogPrivate;
using namespace zvtest;

namespace {

// Reads an upload body as a JSON array and returns the "msg" of its records in order. A body that
// does not parse gives an empty list, so a size check of 1 also proves that the body was well
// formed.
std::vector<std::string> messagesOf(const std::string& body) {
    Json::Value array;
    std::vector<std::string> messages;
    if (zuva::json::parse(body, array)) {
        for (const Json::Value& record : array) messages.push_back(record["msg"].asString());
    }
    return messages;
}

}  // namespace

TEST(ZuvaLogUploadTest, ImmediateKindsGoAloneAndOthersInBatchesOfSix) {
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    // Five records stay one short of a full batch, so they must still be pending here.
    for (int i = 1; i <= 5; ++i) log.logInfo(616, "info-" + std::to_string(i), false);
    EXPECT_EQ(log.pendingCount(), 5u);

    // Reports, level 2 and `now` are sent alone at once; the pending batch stays.
    log.logInfo(500, "device", false);
    log.logInfo(614, "resources", false);
    log.logInfo(622, "speed", false);
    log.logInfo(618, "stats", true);
    log.logError(1017, "error");
    // The waits are needed because the log calls return before the sink has necessarily seen the
    // request.
    ASSERT_TRUE(sink.waitForCount(5));
    for (const std::string& body : sink.bodies()) EXPECT_EQ(messagesOf(body).size(), 1u) << body;
    EXPECT_EQ(log.pendingCount(), 5u);

    // The sixth ordinary record fills the batch, which then leaves as one body. That makes 6
    // requests: the 5 single ones above and this one.
    log.logInfo(616, "info-6", false);
    ASSERT_TRUE(sink.waitForCount(6));
    EXPECT_EQ(log.pendingCount(), 0u);
    // Requests may arrive in any order, so the batch is found by its size and not by its position.
    // Inside the batch the recording order must hold.
    std::vector<std::string> batch;
    for (const std::string& body : sink.bodies()) {
        if (messagesOf(body).size() > 1) batch = messagesOf(body);
    }
    EXPECT_EQ(batch, (std::vector<std::string>{"info-1", "info-2", "info-3", "info-4", "info-5", "info-6"}));
}

TEST(ZuvaLogUploadTest, UploadAllLogSendsThePendingRecordsAndTheKeptBodies) {
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    // The reply has to be set before the record is logged, because an error record is uploaded at
    // once.
    sink.reply(503, "busy");
    log.logError(1, "kept");
    // Wait until the 503 has been handled before the sink starts answering 200. Otherwise the
    // first attempt could succeed and nothing would be kept to send again.
    ASSERT_TRUE(waitFor([&] { return log.retainedBodies().size() == 1; }));

    sink.reply(200, "ok");
    log.logInfo(616, "p1", false);
    log.logInfo(616, "p2", false);
    log.uploadAllLog();
    EXPECT_EQ(log.pendingCount(), 0u);
    // Three requests in total: the refused first attempt, the batch of p1 and p2, and the kept
    // body sent again.
    ASSERT_TRUE(sink.waitForCount(3));
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 3; }));
    EXPECT_TRUE(log.retainedBodies().empty());
    bool sawBatch = false;
    for (const std::string& body : sink.bodies()) {
        if (messagesOf(body) == std::vector<std::string>{"p1", "p2"}) sawBatch = true;
    }
    EXPECT_TRUE(sawBatch);
    // The sink stores refused requests too, so the one record of kind 1 is seen twice, once for
    // the 503 and once for the resend.
    EXPECT_EQ(sink.recordsOf(1).size(), 2u) << "the kept body went out again";
}

// Delivery needs three things together: a successful transfer, a status from 200 to 299, and a
// reply that is not empty. The table breaks one of them at a time, for example 200 with "" or 200
// "ok" with success false, and includes 299 and 302 to show where the range ends.
TEST(ZuvaLogUploadTest, DeliveredOnlyOnTwoHundredsWithABody) {
    struct Case {
        bool success;
        int64_t httpCode;
        const char* body;
        bool delivered;
    };
    for (const Case& c : {Case{true, 200, "ok", true}, Case{true, 201, "{}", true}, Case{true, 299, "x", true},
                          Case{true, 200, "", false}, Case{true, 500, "error", false}, Case{true, 404, "nf", false},
                          Case{true, 302, "moved", false}, Case{false, 0, "", false}, Case{false, 200, "ok", false}}) {
        HttpRs result;
        result.success = c.success;
        result.httpCode = c.httpCode;
        result.replyBody = c.body;
        EXPECT_EQ(ZuvaLogPrivate::isDelivered(result), c.delivered) << c.httpCode << " '" << c.body << "'";
    }
}

TEST(ZuvaLogUploadTest, ServerErrorsAndEmptyRepliesKeepTheBody) {
    struct Case {
        int status;
        const char* body;
        size_t kept;
    };
    for (const Case& c : {Case{500, "internal", 1}, Case{200, "", 1}, Case{200, "ok", 0}}) {
        LogSink sink;
        sink.reply(c.status, c.body);
        ZuvaLogPrivate log(logOptions({sink.url()}));
        log.logError(1001, "join failed");
        // Waiting for the upload to finish matters most for the case that expects 0: the list is
        // also empty before the upload has run, so an early look would pass without testing
        // anything.
        ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 1; }));
        EXPECT_EQ(log.retainedBodies().size(), c.kept) << c.status << " '" << c.body << "'";
    }
}

// A retry that fails puts the same body back, and the retained list must not grow with each
// attempt. The sink sees 2 requests while 1 body stays kept.
TEST(ZuvaLogUploadTest, BodyFailingTwiceIsKeptOnce) {
    LogSink sink;
    sink.reply(500, "down");
    ZuvaLogPrivate log(logOptions({sink.url()}));
    log.logError(1, "once");
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 1; }));
    // The first upload has finished by now, so the body is already in the retained list and there
    // is something for the retry to send.
    log.retryFailed();
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 2; }));
    EXPECT_EQ(sink.count(), 2u);
    EXPECT_EQ(log.retainedBodies().size(), 1u);

    sink.reply(200, "ok");
    log.retryFailed();
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 3; }));
    EXPECT_TRUE(log.retainedBodies().empty());
}

TEST(ZuvaLogUploadTest, AtMostFiftyDistinctBodiesAreKept) {
    LogSink sink;
    sink.reply(500, "down");
    ZuvaLogPrivate log(logOptions({sink.url()}));
    // The number in the text makes the 51 bodies differ, so none is merged as a duplicate and the
    // limit itself is what brings 51 down to 50.
    for (int i = 0; i < 51; ++i) log.logError(1, "failure " + std::to_string(i));
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 51; }, 20000ms));
    EXPECT_EQ(sink.count(), 51u);
    const auto kept = log.retainedBodies();
    EXPECT_EQ(kept.size(), 50u);
    // Putting the kept bodies into a set shows that the 50 places hold 50 different bodies.
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()).size(), 50u);
}

// A failure moves the address in front to the end of the list, so {dead, sink} becomes {sink,
// dead}. The failed upload does not try the next address itself: its body is retained, and it is
// retryFailed() that sends it to the new first address.
TEST(ZuvaLogUploadTest, FailedUploadMovesOnToTheOtherAddress) {
    LogSink sink;
    const std::string dead = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/v1/clientproducer/pushdata";
    ZuvaLogPrivate log(logOptions({dead, sink.url()}));
    log.logError(1, "first");
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 1; }));
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{sink.url(), dead}));
    ASSERT_EQ(log.retainedBodies().size(), 1u);

    log.retryFailed();
    ASSERT_TRUE(sink.waitForRecordOf(1));
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 2; }));
    EXPECT_TRUE(log.retainedBodies().empty());
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{sink.url(), dead})) << "no rotation after a success";
}

TEST(ZuvaLogUploadTest, TlsFailureNeverFallsBackToPlainHttp) {
    LogSink plain;  // speaks http only, so a TLS handshake with it fails
    const std::string first = plain.url("https");
    const std::string second = "https://127.0.0.1:" + std::to_string(plain.port()) + "/second";
    ASSERT_EQ(zuva::Httper::getInstance()->postJSON(first, "[]", 5).curlCode, 35) << "an SSL connect error";
    // Whatever the probe above added to the sink's count is the baseline, so the last check
    // measures just what the log itself sends.
    const size_t probes = plain.count();

    // Both addresses are https and lead to the same plain server, so the rotation after a failure
    // offers no way out through another endpoint.
    ZuvaLogPrivate log(logOptions({first, second}));
    log.logError(1, "secret-free");
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 1; }));
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{second, first}));
    log.retryFailed();
    ASSERT_TRUE(waitFor([&] { return log.finishedUploads() == 2; }));
    // Two failures turn a list of two round twice, which restores the starting order.
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(plain.count(), probes) << "no record ever reached the server in clear";
    EXPECT_EQ(log.retainedBodies().size(), 1u);
}

TEST(ZuvaLogUploadTest, SetLogUrlReplacesTheList) {
    ZuvaLogPrivate log(logOptions({"https://a.example/x", "https://b.example/x"}));
    // An empty address is ignored, so the list cannot be emptied by this call.
    log.setLogUrl("");
    EXPECT_EQ(log.pushUrls().size(), 2u);
    log.setLogUrl("https://c.example/x");
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{"https://c.example/x"}));
    log.setPushHosts("logs.school.example:8443", "");
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{"https://c.example/x"})) << "half a setting changes nothing";
    log.setPushHosts("logs.school.example:8443", "backup.school.example");
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{"https://logs.school.example:8443/v1/clientproducer/pushdata",
                                                        "https://backup.school.example/v1/clientproducer/pushdata"}));
    // A local service on plain http is named with its scheme.
    log.setPushHosts("http://127.0.0.1:8080", "https://backup.school.example");
    EXPECT_EQ(log.pushUrls(), (std::vector<std::string>{"http://127.0.0.1:8080/v1/clientproducer/pushdata",
                                                        "https://backup.school.example/v1/clientproducer/pushdata"}));
}

TEST(ZuvaLogUploadTest, BuiltInPushAddressesAreHttps) {
    const auto options = ZuvaLogPrivate::defaultOptions();
    ASSERT_EQ(options.pushUrls.size(), 2u);
    EXPECT_EQ(options.pushUrls[0],
              std::string("https://") + ZuvaLogPrivate::kDefaultPushHost + "/v1/clientproducer/pushdata");
    EXPECT_EQ(options.pushUrls[1],
              std::string("https://") + ZuvaLogPrivate::kDefaultPushFallbackHost + "/v1/clientproducer/pushdata");
}

TEST(ZuvaLogUploadTest, SecretsNeverReachTheService) {
    const std::string token = "tok-5f1e2d3c-SECRET";
    const std::string cipher = "cipher-9a8b7c-SECRET";
    const std::string appKey = "appkey-1234-SECRET";
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));

    // The secrets are put in as several kinds of text: JSON fields inside a request message,
    // key=value pairs, a quoted JSON key in the middle of plain text, a "name: value" pair and a
    // Bearer header.
    zuva::ZuvaHttpMsg msg;
    msg.request_args = "{\"app_key\":\"" + appKey + "\",\"organization_cipher\":\"" + cipher +
                       "\",\"room_id\":\"r1\",\"session_token\":\"" + token + "\"}";
    msg.request_type = "POST";
    msg.request_url = "http://10.0.0.1/room/user/add.do";
    msg.reply_args = "{\"errorcode\":3}";
    msg.http_code = 200;
    log.logError(1001, msg.toJson());
    log.log(1013, 2, "mac", "subscribe failed session_token=" + token, "u", "r");
    const std::string accessKey = "ak-7d6c5b-SECRET";
    const std::string rtmpKey = "rtmp-4e3d2c-SECRET";
    const std::string ticket = "ST-2b1a0f-SECRET";
    const std::string bearer = "bearer-8e7f6a-SECRET";
    log.log(1014, 2, "mac",
            "upload {\"AccessKeySecret\":\"" + accessKey + "\"} push rtmp_key=" + rtmpKey + " ticket: " + ticket +
                " Authorization: Bearer " + bearer,
            "u", "r");
    for (int i = 0; i < 6; ++i)
        log.logInfo(616, "{\"app_key\":\"" + appKey + "\",\"n\":" + std::to_string(i) + "}", false);

    // Four bodies are due: the three level 2 records, each sent alone, and one batch of the six
    // info records.
    ASSERT_TRUE(sink.waitForCount(4));
    std::string all;
    for (const std::string& body : sink.bodies()) all += body;
    for (const std::string& secret : {token, cipher, appKey, accessKey, rtmpKey, ticket, bearer}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
        // The first ten characters are searched for as well, so a redaction that cuts a secret
        // short but leaves its beginning, such as "tok-5f1e2d", fails too.
        EXPECT_EQ(all.find(secret.substr(0, 10)), std::string::npos) << secret;
    }
    EXPECT_NE(all.find("***"), std::string::npos);
    EXPECT_NE(all.find("room_id"), std::string::npos) << "the rest of the message stays";
}

TEST(ZuvaLogUploadTest, ShutdownWaitsForRunningUploadsAndDropsTheRest) {
    LogSink sink;
    // Slow replies keep the first uploads running while the rest of the 20 are still queued when
    // shutdown() is called.
    sink.delayReplies(300ms);
    auto log = std::make_unique<ZuvaLogPrivate>(logOptions({sink.url()}));
    for (int i = 0; i < 20; ++i) log->logError(1, "slow " + std::to_string(i));
    ASSERT_TRUE(sink.waitForCount(1));
    const auto start = Clock::now();
    log->shutdown();
    EXPECT_LT(Clock::now() - start, 3s) << "queued uploads are not waited for";
    // A time limit alone could be met by sending many bodies side by side, so the number of
    // requests that reached the sink is limited as well.
    EXPECT_LE(sink.count(), 8u);

    log->logError(2, "after shut-down");  // recorded nowhere, and no crash
    // Destroying the log after an explicit shutdown() must work too, and it is done before the
    // sink is checked for the late record.
    log.reset();
    EXPECT_TRUE(sink.recordsOf(2).empty());
}

TEST(ZuvaLogUploadTest, ConcurrentRecordingKeepsEveryRecord) {
    LogSink sink;
    ZuvaLogPrivate log(logOptions({sink.url()}));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 60; ++i) log.logInfo(616, std::to_string(t) + "-" + std::to_string(i), false);
        });
    }
    for (auto& thread : threads) thread.join();
    // 4 threads with 60 records each make 240, exactly 40 batches of six, so nothing may be left
    // pending. A total that is not a multiple of six would leave a rest here.
    EXPECT_EQ(log.pendingCount(), 0u);
    ASSERT_TRUE(waitFor([&] { return sink.records().size() == 240; }, 10000ms));
    std::set<std::string> messages;
    for (const Json::Value& record : sink.records()) messages.insert(record["msg"].asString());
    // The texts "thread-number" are unique, so 240 records with 240 different texts means that
    // none was lost and none was sent twice.
    EXPECT_EQ(messages.size(), 240u);
}
