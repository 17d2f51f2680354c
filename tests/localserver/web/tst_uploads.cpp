// The upload store: reserved names, PUT then GET, names that try to leave the folder, limits.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "Sdk/utils/jsonutil.h"
#include "httpconnection.h"
#include "store/crypto.h"
#include "store/database.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

// Each test starts with a teacher's session. reserve() asks the web API for a pair of addresses,
// pathOf() cuts them down to a path, and store() gives a client for the upload port, which is
// where the PUT and GET requests go.
class Uploads : public WebFixture {
protected:
    void SetUp() override {
        // The base class goes first: logIn() needs the server that it starts.
        WebFixture::SetUp();
        teacher = logIn("teacher1", "orvaneTeach1");
    }

    // Only the "data" part is returned, with upload_url for the PUT and file_url for the GET.
    // Tests that expect a refusal call api() themselves, since the code lies outside that part.
    Json::Value reserve(size_t length, const std::string& type) {
        return api("zuva_courseware", "upload", teacher,
                   {{"file_length", std::to_string(length)}, {"file_type", type}})["data"];
    }

    // The path part of an address of the store.
    static std::string pathOf(const std::string& url) {
        const size_t slash = url.find('/', std::string("http://").size());
        return slash == std::string::npos ? std::string() : url.substr(slash);
    }

    httplib::Client store() {
        httplib::Client client("127.0.0.1", server->web()->uploadPort());
        // Paths must reach the server exactly as the tests write them, "%2F" included.
        client.set_url_encode(false);
        return client;
    }

    WebSession teacher;
};

TEST_F(Uploads, PutThenGetGivesTheSameBytesAndTheJournalSeesTheHeaders) {
    std::string bytes;
    // Because 7 and 256 have no common factor, the pattern runs through all 256 byte values before
    // it repeats. Zero bytes and bytes above 127 are therefore part of the comparison.
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));
    const Json::Value addresses = reserve(bytes.size(), "pptx");
    const std::string upload = addresses["upload_url"].asString();
    ASSERT_EQ(0u, upload.find("http://127.0.0.1:" + std::to_string(server->web()->uploadPort()) + "/upload/"));
    ASSERT_NE(std::string::npos, upload.find(".pptx"));

    auto put = store().Put(pathOf(upload).c_str(), bytes, "pptx");
    ASSERT_TRUE(put);
    EXPECT_EQ(200, put->status);
    auto back = store().Get(pathOf(addresses["file_url"].asString()).c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(200, back->status);
    EXPECT_EQ(bytes, back->body);
    EXPECT_EQ("application/octet-stream", back->get_header_value("Content-Type"));  // "pptx" is no media type
    EXPECT_EQ("bytes", back->get_header_value("Accept-Ranges"));

    // A player's seek: a byte range is answered as a part.
    auto part = store().Get(pathOf(addresses["file_url"].asString()).c_str(), {{"Range", "bytes=65000-"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(206, part->status);
    // The range has no end, so the last 70000 - 65000 = 5000 bytes come back. Content-Range counts
    // from zero and includes its last byte, hence 69999.
    EXPECT_EQ(bytes.substr(65000), part->body);
    EXPECT_EQ("bytes 65000-69999/70000", part->get_header_value("Content-Range"));

    // The "headers" parameter picks which request headers the journal shows. Their names come back
    // in lower case, and the count of 3 below shows that no others are added.
    const Json::Value journal = adminGet("/admin/web/journal?call=upload/put&headers=Content-Type,Content-Length,Host");
    const Json::Value& seen = journal["calls"]["upload/put"]["last_headers"];
    EXPECT_EQ("pptx", seen["content-type"].asString());
    EXPECT_EQ(std::to_string(bytes.size()), seen["content-length"].asString());
    EXPECT_EQ(3u, seen.size());

    // A name holds one file: a second PUT is refused and the first bytes stay.
    auto again = store().Put(pathOf(upload).c_str(), bytes, "pptx");
    ASSERT_TRUE(again);
    EXPECT_EQ(409, again->status);
}

TEST_F(Uploads, TwoPutsToOneNameStoreOneBodyAndRefuseTheOther) {
    const size_t length = 64 * 1024;
    const Json::Value addresses = reserve(length, "bin");
    const std::string upload = pathOf(addresses["upload_url"].asString());
    const std::string name = upload.substr(upload.rfind('/') + 1);
    // While a body is arriving, its bytes are in a file with the reserved name and ".part" added.
    // The test uses that file to see that the first PUT has begun.
    const std::string partial = dataDir.file("data/uploads/" + name + ".part");
    const std::string first(length, 'a');
    const std::string second(length, 'b');

    // The first PUT sends half its body and holds the rest until the second has its answer.
    std::promise<int> secondStatus;
    // The future is shared because two threads use it: the sending thread waits on it and the test
    // thread reads the status.
    std::shared_future<int> secondDone = secondStatus.get_future().share();
    auto firstPut = std::async(std::launch::async, [&] {
        httplib::Client client = store();
        auto reply = client.Put(
            upload.c_str(), length,
            [&](size_t offset, size_t, httplib::DataSink& sink) {
                // The first call has offset 0 and sends 32768 bytes; the next has offset 32768 and
                // sends the rest once the second PUT is answered.
                if (offset == 0) {
                    sink.write(first.data(), length / 2);
                } else {
                    // The wait has a limit so that a second PUT that gets no answer cannot hold
                    // this thread for good.
                    secondDone.wait_for(std::chrono::seconds(30));
                    sink.write(first.data() + offset, length - offset);
                }
                return true;
            },
            "bin");
        return reply ? reply->status : -1;
    });
    // The first PUT holds the name once its partial file exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Without this wait the second PUT could reach the server first and take the name, and the two
    // expected statuses would be swapped.
    while (!std::filesystem::exists(partial) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(partial));
    auto secondPut = store().Put(upload.c_str(), second, "bin");
    // Setting the value lets the first PUT send its other half, so it has to come before
    // firstPut.get(). A failed request is passed on as -1 so that the waiting thread is released
    // in that case too.
    secondStatus.set_value(secondPut ? secondPut->status : -1);
    EXPECT_EQ(409, secondDone.get());
    EXPECT_EQ(200, firstPut.get());
    auto back = store().Get(pathOf(addresses["file_url"].asString()).c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(first, back->body);
    EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST_F(Uploads, AFailedRecordOfTheFileAnswers500AndRemovesIt) {
    // The reservation is made before the trigger exists, since the test wants only the later
    // record of the finished file to fail.
    const Json::Value addresses = reserve(3, "bin");
    const std::string upload = pathOf(addresses["upload_url"].asString());
    const std::string name = upload.substr(upload.rfind('/') + 1);
    {
        // The store's database refuses every change of the uploads table from now on.
        Database database;
        std::string error;
        ASSERT_TRUE(database.open(dataDir.file("data/school.sqlite"), error)) << error;
        ASSERT_TRUE(
            database.run("CREATE TRIGGER refuse_upload BEFORE UPDATE ON uploads BEGIN "
                         "SELECT RAISE(FAIL, 'refused for the test'); END",
                         {}, &error))
            << error;
    }
    // The body has the 3 bytes reserved, so its length gives no ground for a refusal and the 500
    // comes from the database.
    auto put = store().Put(upload.c_str(), std::string("abc"), "bin");
    ASSERT_TRUE(put);
    EXPECT_EQ(500, put->status);
    // Neither the finished file nor the partial one may stay behind, and the GET below must not
    // find a file that was never recorded.
    EXPECT_FALSE(std::filesystem::exists(dataDir.file("data/uploads/" + name)));
    EXPECT_FALSE(std::filesystem::exists(dataDir.file("data/uploads/" + name + ".part")));
    EXPECT_EQ(404, store().Get(pathOf(addresses["file_url"].asString()).c_str())->status);
}

TEST_F(Uploads, NamesThatAreNotTheStoresNeverReachAFile) {
    // A file beside the data folder that a path escape would hit.
    dataDir.write("secret.txt", "secret");
    // The targets are escapes with encoded and with plain dots, an encoded absolute path, a plain
    // name, a well-formed name that was never reserved, and a name with a slash in its extension.
    for (const std::string& target :
         {"/upload/..%2F..%2Fsecret.txt", "/upload/../secret.txt", "/upload/%2Fetc%2Fpasswd", "/upload/secret.txt",
          "/upload/0123456789abcdef0123456789abcdef", "/upload/0123456789abcdef0123456789abcdef.a/b"}) {
        auto put = store().Put(target.c_str(), std::string("x"), "text/plain");
        ASSERT_TRUE(put) << target;
        // Either status will do, because some targets may be refused as malformed and others as
        // unknown.
        EXPECT_TRUE(put->status == 404 || put->status == 400) << target << " " << put->status;
    }
    for (const std::string& target : {"/files/..%2Fsecret.txt", "/files/../../secret.txt", "/files/%2Fetc%2Fpasswd"}) {
        auto got = store().Get(target.c_str());
        ASSERT_TRUE(got) << target;
        EXPECT_NE(200, got->status) << target;
        EXPECT_EQ(std::string::npos, got->body.find("secret")) << target;
    }
    // The PUTs above carried "x", so the old content shows that none of them wrote over the file.
    EXPECT_EQ("secret", zvtest::readFile(dataDir.file("secret.txt")));
    // A type that is not a plain word gives no extension; the file stays inside the store.
    const std::string upload = reserve(1, "../../x")["upload_url"].asString();
    const std::string name = upload.substr(upload.rfind('/') + 1);
    // The name is the 32 characters alone: with the type refused there is no dot and no extension
    // after them.
    EXPECT_EQ(32u, name.size());
    EXPECT_EQ(200, store().Put(pathOf(upload).c_str(), std::string("y"), "x")->status);
    EXPECT_TRUE(std::filesystem::exists(dataDir.file("data/uploads/" + name)));
}

TEST_F(Uploads, LengthsAreCheckedAgainstTheReservationAndTheLimit) {
    const std::string upload = pathOf(reserve(10, "jpg")["upload_url"].asString());
    // One byte too few and one too many are both refused, and neither uses up the reservation: the
    // PUT with the exact 10 bytes still succeeds.
    EXPECT_EQ(400, store().Put(upload.c_str(), std::string(9, 'a'), "jpg")->status);
    EXPECT_EQ(400, store().Put(upload.c_str(), std::string(11, 'a'), "jpg")->status);
    EXPECT_EQ(200, store().Put(upload.c_str(), std::string(10, 'a'), "jpg")->status);

    const Json::Value tooLarge =
        api("zuva_courseware", "upload", teacher,
            {{"file_length", std::to_string(server->web()->uploadMaxBytes() + 1)}, {"file_type", "mp4"}});
    EXPECT_EQ(1, tooLarge["status"].asInt());
    EXPECT_EQ(10001, tooLarge["code"].asInt());
    EXPECT_EQ(10001, api("zuva_courseware", "upload", teacher, {{"file_length", "-1"}})["code"].asInt());
    EXPECT_EQ(10001, api("zuva_courseware", "upload", teacher, {{"file_length", "ten"}})["code"].asInt());
}

// A sender that waits for "100 Continue" hears what the reservation refuses before it sends the
// body, and is told to go on when the headers are good.
TEST_F(Uploads, APutThatWaitsIsRefusedBeforeItsBodyOrToldToContinue) {
    const std::string upload = pathOf(reserve(10, "jpg")["upload_url"].asString());
    // Only the headers are built here. The body is left out so that the test can see what the
    // server says before any of it is sent.
    auto head = [](const std::string& path, size_t length) {
        return "PUT " + path +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: jpg\r\nContent-Length: " + std::to_string(length) +
               "\r\nExpect: 100-continue\r\n\r\n";
    };
    // The second case announces 60 * 1048576 = 62914560 bytes against a reservation of 10. None of
    // them is sent, so the answer can rest on the headers alone.
    const struct {
        const char* what;
        std::string path;
        size_t length;
        int status;
    } refused[] = {{"no such reservation", "/upload/0123456789abcdef0123456789abcdef.jpg", 10, 404},
                   {"not the reserved length", upload, 60u << 20, 400}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        HttpConnection connection("127.0.0.1", server->web()->uploadPort());
        ASSERT_TRUE(connection.send(head(r.path, r.length)));
        EXPECT_EQ(r.status, connection.nextStatus());
        // The server ends the connection with its refusal, so the client cannot go on to send the
        // body there.
        EXPECT_TRUE(connection.closedByServer());
    }
    // The refused attempt on this name left its reservation open, so the same upload can now go
    // through: first 100, then 200 after the body.
    HttpConnection connection("127.0.0.1", server->web()->uploadPort());
    ASSERT_TRUE(connection.send(head(upload, 10)));
    EXPECT_EQ(100, connection.nextStatus());
    ASSERT_TRUE(connection.send(std::string(10, 'a')));
    EXPECT_EQ(200, connection.nextStatus());
    auto back = store().Get(("/files/" + upload.substr(upload.rfind('/') + 1)).c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(10, 'a'), back->body);
}

TEST_F(Uploads, BodiesOverTheStoresLimitAreRefusedBeforeTheyAreRead) {
    WebOptions options = webOptions();
    options.uploadMaxBytes = 1000;
    restartWith(options);
    teacher = logIn("teacher1", "orvaneTeach1");
    EXPECT_EQ(10001, api("zuva_courseware", "upload", teacher, {{"file_length", "1001"}})["code"].asInt());
    const std::string upload = pathOf(reserve(1000, "bin")["upload_url"].asString());
    // 5000 bytes break both the reservation and the store's limit of 1000. The limit decides the
    // answer, 413, where a wrong length within the limit gets 400.
    auto over = store().Put(upload.c_str(), std::string(5000, 'z'), "bin");
    ASSERT_TRUE(over);
    EXPECT_EQ(413, over->status);
    EXPECT_EQ(200, store().Put(upload.c_str(), std::string(1000, 'z'), "bin")->status);
}

TEST_F(Uploads, TheUpgradePackageIsServedWithItsDigest) {
    const Json::Value upgrade = api("ver", "upgrade", teacher, {{"ver_no", "orvane_client_5.0.3"}})["data"];
    auto package = store().Get(pathOf(upgrade["url"].asString()).c_str());
    ASSERT_TRUE(package);
    ASSERT_EQ(200, package->status);
    // The size and digest announced by the web API have to fit the bytes the upload port serves,
    // so the two must change together.
    EXPECT_EQ(upgrade["size"].asUInt64(), package->body.size());
    EXPECT_EQ(upgrade["sha256"].asString(), crypto::sha256Hex(package->body));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
