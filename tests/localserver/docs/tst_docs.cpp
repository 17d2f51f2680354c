// The document services against one warm LibreOffice shared by this program: conversion of each
// kind of document, hostile files, content that must never be fetched, and bad requests.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/conversionstatus.h"
#include "docs/childprocess.h"
#include "docs/demodocuments.h"
#include "localserverstart.h"
#include "store/crypto.h"
#include "tempdir.h"
#include "waitfor.h"
#include "web/formfields.h"

namespace orvane {
namespace localserver {
namespace {

using std::chrono::milliseconds;

// Cold starts of LibreOffice on a loaded two-core machine take many seconds.
const milliseconds kConversionLimit{zvtest::scaledMs(90000)};

// Binary mode keeps the bytes as they are, which the digest test relies on. A file that cannot be
// opened reads as empty.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A listener that counts every request: linked content must never reach it.
class LoggingListener {
public:
    // Binding happens here and not in the thread, so the port is known as soon as the constructor
    // returns; only the accepting loop runs in the background.
    LoggingListener() {
        // The logger runs on the server's own threads, which is why the counter is atomic.
        server_.set_logger([this](const httplib::Request&, const httplib::Response&) { ++requests; });
        server_.Get(".*", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "image/png"); });
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes the listening loop return; joining first would wait forever, and destroying a
    // thread that was not joined ends the program.
    ~LoggingListener() {
        server_.stop();
        thread_.join();
    }
    std::atomic<int> requests{0};
    int port = 0;

private:
    httplib::Server server_;
    std::thread thread_;
};

// Everything is static because one server serves the whole suite. Jobs and rows pile up from test
// to test, so a test checks its own uploads or uses lower bounds.
class DocConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder.reset(new zvtest::TempDir);
        // Started before the fixtures are made, since its port goes into the address they link to.
        listener.reset(new LoggingListener);
        ChildProcess::Launch make;
        make.argv = {"/usr/bin/python3", ORVANE_DOCS_FIXTURE_SCRIPT, folder->file("fixtures"),
                     "http://127.0.0.1:" + std::to_string(listener->port) + "/linked.png"};
        std::string output, error;
        ASSERT_TRUE(runProgram(make, milliseconds(30000), output, error)) << error;
        LocalServerOptions options;
        options.web.dataDir = folder->file("data");
        options.web.keyBits = 1024;
        options.web.passwordIterations = 1000;
        options.docs.enabled = true;
        options.docs.warmAtStart = true;
        // Needed by the test of the demo teacher's documents, which adds none itself.
        options.docs.demoDocuments = true;
        options.docs.limits.maxBytes = 2 * 1024 * 1024;
        // LibreOffice shares the machine with a whole pass of tests: its limits grow with the
        // sanitizers' slowdown as this test's own waits do (the office worker's test checks them).
        options.docs.office.startLimit = milliseconds(zvtest::scaledMs(options.docs.office.startLimit.count()));
        options.docs.office.jobLimit = milliseconds(zvtest::scaledMs(options.docs.office.jobLimit.count()));
        server = startServer(options, error);
        ASSERT_TRUE(server) << error;
    }
    // Undone in reverse: the server stops before its data folder is removed, and the listener
    // outlives the server that might call it. After a failed set-up some of these are still null.
    static void TearDownTestSuite() {
        if (server) server->stop();
        server.reset();
        listener.reset();
        folder.reset();
    }

    // Puts a fixture into the upload store and returns its download address.
    static std::string upload(const std::string& fixture) {
        const std::string bytes = readAll(folder->file("fixtures/" + fixture));
        // The stored name keeps the fixture's extension: for "deck.pptx" the dot is at 4, so
        // substr(5) gives "pptx". The content type is the same general one for every fixture.
        const size_t dot = fixture.rfind('.');
        const std::string name =
            server->web()->uploads().storeOwn(bytes, fixture.substr(dot + 1), "application/octet-stream");
        return "http://127.0.0.1:" + std::to_string(server->web()->uploadPort()) + "/files/" + name;
    }

    // Sends one request without waiting for the job. The source type is "ppt" for every fixture,
    // pictures and PDFs included, so a conversion that succeeds does not depend on it. Codes the
    // tests rely on: "0" not finished, "1" done, "2" failed with a reason in msg, "3" refused.
    static Json::Value transfer(const std::string& url, const std::string& target, const std::string& md5 = "",
                                const std::string& extra = "") {
        httplib::Client client("127.0.0.1", server->httpPort());
        client.set_read_timeout(30, 0);
        // The client's form: keys sorted, nothing percent-encoded.
        std::string body = "download_url=" + url + (md5.empty() ? "" : "&md5=" + md5) +
                           "&source_type=ppt&target_type=" + target + extra;
        auto reply = client.Post("/zuva/common/task/transfer.do", body, "application/x-www-form-urlencoded");
        Json::Value parsed;
        // With no usable answer the result is a null value, whose code reads as an empty string
        // and so matches none of the expected codes.
        if (!reply || reply->status != 200 || !zuva::json::parse(reply->body, parsed)) return Json::Value();
        return parsed;
    }

    // Asks until the job leaves code "0"; the final answer.
    static Json::Value finished(const std::string& url, const std::string& target) {
        // The first answer with a code other than "0" ends the wait, and that includes a failure,
        // a refusal or no usable reply. When time runs out the last "0" is returned, so callers
        // must check the code.
        Json::Value answer;
        zvtest::waitFor(
            [&] {
                answer = transfer(url, target);
                return answer["code"] != "0";
            },
            kConversionLimit);
        return answer;
    }

    // The two out parameters are optional. A status of 0 means that no reply came; the content
    // type is then left as it was.
    static std::string get(const std::string& path, std::string* contentType = nullptr, int* status = nullptr) {
        httplib::Client client("127.0.0.1", server->httpPort());
        auto reply = client.Get(path.c_str());
        if (status) *status = reply ? reply->status : 0;
        if (!reply) return std::string();
        if (contentType) *contentType = reply->get_header_value("Content-Type");
        return reply->body;
    }

    static std::string pathOf(const std::string& url) {
        return url.substr(url.find('/', std::string("http://").size()));
    }

    static std::unique_ptr<zvtest::TempDir> folder;
    static std::unique_ptr<LoggingListener> listener;
    static std::unique_ptr<LocalServer> server;
};

std::unique_ptr<zvtest::TempDir> DocConversion::folder;
std::unique_ptr<LoggingListener> DocConversion::listener;
std::unique_ptr<LocalServer> DocConversion::server;

// The jpg target is checked page by page, then html is asked for the same upload; the two targets
// are converted separately.
TEST_F(DocConversion, EachKindBecomesOnePictureAPageAndAnHtmlPage) {
    const struct {
        const char* fixture;
        int pages;
    } cases[] = {{"deck.pptx", 3}, {"letter.docx", 1}, {"sheet.xlsx", 1}, {"paper.pdf", 3}, {"picture.png", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string url = upload(c.fixture);
        // The first ask only starts the job and answers before it is done.
        EXPECT_EQ("0", transfer(url, "jpg")["code"].asString());
        const Json::Value done = finished(url, "jpg");
        ASSERT_EQ("1", done["code"].asString()) << zuva::json::write(done);
        const std::string root = done["data"]["file_transfer_root"].asString();
        // Finding the text at position 0 means that the root starts with it: results come from the
        // HTTP port, not the upload port.
        ASSERT_EQ(0u, root.find("http://127.0.0.1:" + std::to_string(server->httpPort()) + "/docs/"));
        const Json::Value& names = done["data"]["file_transfer_result"];
        // Stops here on a wrong count, because the loop below indexes names up to this number.
        ASSERT_EQ(static_cast<unsigned>(c.pages), names.size());
        for (int page = 1; page <= c.pages; ++page) {
            // Pages count from 1 and the array from 0, so names[0] is "1.jpg".
            EXPECT_EQ(std::to_string(page) + ".jpg", names[page - 1].asString());
            std::string type;
            const std::string picture = get(pathOf(root) + names[page - 1].asString(), &type);
            EXPECT_EQ("image/jpeg", type);
            // Every JPEG file begins with the bytes FF D8 FF, so this checks the content as well
            // as the declared type.
            EXPECT_EQ(0u, picture.find("\xff\xd8\xff"));
        }
        // Done is remembered: the next ask answers at once.
        EXPECT_EQ("1", transfer(url, "jpg")["code"].asString());

        const Json::Value page = finished(url, "html");
        ASSERT_EQ("1", page["code"].asString());
        ASSERT_EQ("index.html", page["data"]["file_transfer_result"][0].asString());
        std::string type;
        const std::string html = get(pathOf(page["data"]["file_transfer_root"].asString()) + "index.html", &type);
        EXPECT_EQ("text/html; charset=utf-8", type);
        // The html target is a pdf.js page for each kind of source, the single picture included.
        EXPECT_NE(std::string::npos, html.find("pdf.js"));
    }
}

// The kind is judged by content: random bytes and plain text are turned down although their names
// end in .pptx. The msg texts are compared exactly, so rewording a reason in the server breaks
// this test.
TEST_F(DocConversion, HostileFilesFailWithTheirReasonAndLeaveNoPages) {
    const struct {
        const char* fixture;
        const char* reason;
    } cases[] = {{"truncated.pptx", "truncated zip package"},
                 {"random.pptx", "unknown file type"},
                 {"text.pptx", "unknown file type"},
                 {"encrypted.doc", "encrypted document"},
                 {"bomb.docx", "zip inflation too large"},
                 {"broken.pdf", "unreadable pdf"},
                 {"empty.pptx", "empty file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string url = upload(c.fixture);
        const Json::Value answer = finished(url, "jpg");
        // A failure is a normal, final answer: code "2" with its reason and no data member, so a
        // caller has no address to follow.
        EXPECT_EQ("2", answer["code"].asString());
        EXPECT_EQ(c.reason, answer["msg"].asString());
        EXPECT_FALSE(answer.isMember("data"));
    }
    // The next job is fine.
    EXPECT_EQ("1", finished(upload("letter.docx"), "jpg")["code"].asString());
}

TEST_F(DocConversion, LinkedPicturesAreNeverFetchedNorShown) {
    const std::string url = upload("linked.docx");
    const Json::Value answer = finished(url, "jpg");
    ASSERT_EQ("1", answer["code"].asString()) << zuva::json::write(answer);
    // Read only after the job has ended, when a fetch made during the conversion would already
    // have been counted.
    EXPECT_EQ(0, listener->requests.load());
    // No picture made it into the document: neither the remote one nor the local file.
    const std::string key = pathOf(answer["data"]["file_transfer_root"].asString()).substr(6, 32);
    ChildProcess::Launch list;
    // The key was cut from the result's path: "/docs/" takes 6 characters and the next 32 name the
    // document's folder, which has the same name under the data folder.
    list.argv = {"/usr/bin/pdfimages", "-list", server->web()->dataFolder() + "/docs/" + key + "/document.pdf"};
    std::string output, error;
    ASSERT_TRUE(runProgram(list, milliseconds(10000), output, error)) << error;
    // pdfimages lists one row for each picture, with "image" in its type column; the heading does
    // not contain that word, so its absence means an empty list.
    EXPECT_EQ(std::string::npos, output.find("image")) << output;
}

// Separates a refusal, code "3", from a failure, code "2": a bad address or target is refused,
// while a wrong digest for a good address fails.
TEST_F(DocConversion, AddressesOutsideTheStoresAndWrongDigestsAreRefused) {
    const std::string url = upload("paper.pdf");
    const std::string name = url.substr(url.rfind('/') + 1);
    const std::string uploadHost = "http://127.0.0.1:" + std::to_string(server->web()->uploadPort());
    const struct {
        std::string url;
        std::string target;
    } refused[] = {{"http://example.com/files/" + name, "jpg"},
                   {"http://127.0.0.1:1/files/" + name, "jpg"},
                   {uploadHost + "/files/../" + name, "jpg"},
                   {uploadHost + "/files/" + name + "/x", "jpg"},
                   {"file:///etc/passwd", "jpg"},
                   {url, "exe"}};
    // Each entry spoils one thing in a request that would otherwise do: the host, the port, the
    // path (twice), the scheme or the target.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.url + " " + r.target);
        EXPECT_EQ("3", transfer(r.url, r.target)["code"].asString());
    }
    // The same address and target as a good request; the added field alone makes it refused.
    EXPECT_EQ("3", transfer(url, "jpg", "", "&transform_type=x")["code"].asString());
    const Json::Value mismatch = transfer(url, "jpg", std::string(32, '0'));
    EXPECT_EQ("2", mismatch["code"].asString());
    EXPECT_EQ("md5 mismatch", mismatch["msg"].asString());
    const std::string md5 = crypto::md5Hex(readAll(folder->file("fixtures/paper.pdf")));
    // The job may be running or done by now, so the test only rules out a failure. It also shows
    // that the earlier mismatch was not remembered against this address.
    EXPECT_NE("2", transfer(url, "jpg", md5)["code"].asString());
}

// The web API's own handler adds the courseware (its signing and sessions are tested with the web
// services); the document services take it from there.
TEST_F(DocConversion, AddedCoursewareReachesConvertedOrFailed) {
    Database& database = server->web()->database();
    const Json::Value teacher = database.row("SELECT user_id FROM users WHERE account = 'teacher1'");
    ASSERT_TRUE(teacher.isObject());
    // The handler is called directly, without a request over HTTP, so the caller that a session
    // would supply is filled in by hand from the teacher's row.
    WebCaller caller;
    caller.userId = teacher["user_id"].asInt64();
    caller.account = "teacher1";
    caller.userType = 1;
    const WebCallTable::Entry* add = server->web()->calls().find("zuva_courseware/add");
    ASSERT_NE(nullptr, add);
    const struct {
        const char* fixture;
        int status;
        unsigned images;
    } cases[] = {{"deck.pptx", zuva::conversion::kConverted, 3},
                 {"truncated.pptx", zuva::conversion::kConversionFailed, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        FormFields params;
        std::string error;
        // Here the address is percent-encoded, as a form value should be, because it is one field
        // among several in a form that is parsed; transfer() sends its address as it is.
        ASSERT_TRUE(params.parse("oct_id=0&courseware_name=lesson&cat_id=5&tag_id=1&file_size=10&courseware_url=" +
                                     encodeFormValue(upload(c.fixture)),
                                 error))
            << error;
        const WebReply added = add->handler(WebCallContext{params, caller, static_cast<int64_t>(time(nullptr))});
        ASSERT_TRUE(added.ok());
        const int64_t id = added.data["courseware_id"].asInt64();
        Json::Value row;
        ASSERT_TRUE(zvtest::waitFor(
            [&] {
                row = database.row(
                    "SELECT change_status, change_url, urls, thumb_status FROM courseware "
                    "WHERE courseware_id = ?",
                    {id});
                // Ends the wait for success and failure alike, so both final states must be
                // numbered at or above kConverted; a lower one would run into the time limit.
                return row["change_status"].asInt() >= zuva::conversion::kConverted;
            },
            kConversionLimit));
        EXPECT_EQ(c.status, row["change_status"].asInt()) << zuva::json::write(server->docs()->converter().describe());
        // A failed courseware has no pages to look at, so its row ends here.
        if (c.status != zuva::conversion::kConverted) continue;
        EXPECT_NE(std::string::npos, row["change_url"].asString().find("/index.html"));
        Json::Value urls;
        // The urls column holds a JSON array as text, with one picture address for each page.
        ASSERT_TRUE(zuva::json::parse(row["urls"].asString(), urls));
        ASSERT_EQ(c.images, urls.size());
        // The lambda is called on the spot: it fetches the first picture and yields its content
        // type for the comparison.
        EXPECT_EQ("image/jpeg", [&] {
            std::string type;
            get(pathOf(urls[0].asString()), &type);
            return type;
        }());
        // Taken from the same row as the final change_status with no further wait, so the
        // thumbnails must be marked ready no later than the conversion itself.
        EXPECT_EQ(zuva::conversion::kThumbsReady, row["thumb_status"].asInt());
    }
}

// The rows come from the server's own start, so this test only waits for them; it works in any
// order with the others.
TEST_F(DocConversion, TheDemoTeachersTwoDocumentsAreConvertedAtStart) {
    Database& database = server->web()->database();
    const struct {
        const char* name;
        unsigned images;
    } documents[] = {{demodocuments::kPresentationName, 3}, {demodocuments::kPdfName, 2}};
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        Json::Value row;
        ASSERT_TRUE(zvtest::waitFor(
            [&] {
                // The owner is part of the query, so a courseware of the same name that belongs to
                // another user does not count.
                row = database.row(
                    "SELECT change_status, change_url, urls FROM courseware WHERE courseware_name = ? AND user_id = "
                    "(SELECT user_id FROM users WHERE account = 'teacher1')",
                    {d.name});
                return row["change_status"].asInt() >= zuva::conversion::kConverted;
            },
            kConversionLimit));
        // The wait also ends on a failed conversion; this line tells the two apart and prints the
        // converter's state.
        ASSERT_EQ(zuva::conversion::kConverted, row["change_status"].asInt()) << zuva::json::write(server->docs()->converter().describe());
        Json::Value urls;
        ASSERT_TRUE(zuva::json::parse(row["urls"].asString(), urls));
        EXPECT_EQ(d.images, urls.size());
        std::string type;
        EXPECT_NE(std::string::npos, get(pathOf(row["change_url"].asString()), &type).find("pdf.js"));
        EXPECT_EQ("text/html; charset=utf-8", type);
    }
    // Present now, so a later start adds nothing; the seeded rows stay.
    EXPECT_EQ(0, demodocuments::addMissing(database, server->web()->uploads(), static_cast<int64_t>(time(nullptr))));
    EXPECT_EQ(1, database.number("SELECT COUNT(*) FROM courseware WHERE courseware_name = 'Fractions workbook'"));
}

TEST_F(DocConversion, StoredFilesAndPagesGoOutWithoutSniffing) {
    const Json::Value done = finished(upload("picture.png"), "jpg");
    ASSERT_EQ("1", done["code"].asString());
    int status = 0;
    get("/docs/" + std::string(32, 'a') + "/1.jpg", nullptr, &status);
    // A well-formed key of 32 characters with no document behind it.
    EXPECT_EQ(404, status);
    get(pathOf(done["data"]["file_transfer_root"].asString()) + "result.json", nullptr, &status);
    // The folder is a real document's this time, yet only its pages are served and not this name.
    EXPECT_EQ(404, status);
    get("/docs/pdfjs/../../etc/passwd", nullptr, &status);
    EXPECT_EQ(404, status);
    Json::Value listing;
    ASSERT_TRUE(zuva::json::parse(get("/admin/docs"), listing));
    // At least the job of this test's picture is listed. Lower bounds are used because earlier
    // tests in the same process add to both numbers.
    EXPECT_GE(listing["jobs"].size(), 1u);
    EXPECT_GE(listing["worker"]["starts"].asInt(), 1);
}

// pdf.js's files go out as they are (the HTTP library compressed them with Brotli's slowest setting for
// a web engine that accepts br: seconds a page) and may be cached; our page scripts are revalidated.
TEST_F(DocConversion, PageScriptsGoOutUncompressedAndCached) {
    httplib::Client client("127.0.0.1", server->httpPort());
    // Offers the encodings a browser would; without this header an uncompressed reply would prove
    // nothing.
    const httplib::Headers browser = {{"Accept-Encoding", "gzip, deflate, br"}};
    const struct {
        const char* path;
        const char* cache;
    } cases[] = {{"/docs/pdfjs/build/pdf.worker.js", "max-age=86400"},
                 {"/docs/pdfjs/build/pdf.js", "max-age=86400"},
                 {"/docs/pdfjs/zuvapage.js", "no-cache"},
                 {"/docs/pdfjs/zuvaworker.js", "no-cache"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto reply = client.Get(c.path, browser);
        // Stops this test if no reply came, since the lines below read from it.
        ASSERT_TRUE(reply);
        EXPECT_EQ(200, reply->status);
        EXPECT_FALSE(reply->has_header("Content-Encoding"));
        EXPECT_EQ("application/javascript; charset=utf-8", reply->get_header_value("Content-Type"));
        // Only a part of the header is compared, so other directives may stand beside it. A
        // max-age of 86400 seconds is one day, 24 times 3600.
        EXPECT_NE(std::string::npos, reply->get_header_value("Cache-Control").find(c.cache));
        EXPECT_FALSE(reply->body.empty());
    }
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
