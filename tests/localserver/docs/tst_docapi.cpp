// The document API and the record host with the client's exact bodies (compact JSON with sorted
// keys; the multipart with the client's boundary and part order), the callers' identity, bad
// input, and the admin API's faults in the calls' own fields. No LibreOffice: PDFs need none.
#include <gtest/gtest.h>
#include <httplib.h>

#include "../web/webfixture.h"
#include "Sdk/utils/jsonutil.h"
#include "docs/docpages.h"
#include "store/crypto.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

// The eight leading dashes belong to the boundary itself. The header names it as it stands, while
// a delimiter line in the body puts two more in front and so starts with ten.
const char* const kBoundary = "--------XP8Id6jo2QS4JX4hz9yp3zu0ye9mo6";
const std::string kApi = "/zuva/api/document/";

// One form field. Parts travel in a vector, not a map, since their order is checked against the
// journal.
struct Part {
    std::string name;
    std::string value;
};

// Gives each test a server of its own with the document API on. A failed start is fatal in SetUp,
// and GoogleTest then skips the test body, so the tests use the server without checking it again.
class DocumentApiTest : public WebFixture {
protected:
    void SetUp() override {
        LocalServerOptions options;
        options.web = webOptions();
        options.docs.enabled = true;
        options.docs.warmAtStart = false;
        // 300 KiB is 307200 bytes: the 150 KiB upload in the first test fits, and the one of 301
        // KiB, 308224 bytes, is refused.
        options.docs.limits.maxBytes = 300 * 1024;
        std::string error;
        server = localserver::startServer(options, error, &serverLog);
        ASSERT_TRUE(server) << error;
    }

    int uploadPort() const { return server->web()->uploadPort(); }

    // The client's multipart: each part "--boundary", its headers, a blank line, the body; the
    // file part last with "image/png" whatever the file is.
    static std::string multipart(const std::vector<Part>& parts, const std::string& fileName,
                                 const std::string& content) {
        // Values and file names go in unescaped, so a name such as ../../tmp/page.html reaches the
        // server as written.
        std::string body;
        for (const Part& part : parts) {
            body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name +
                    "\"\r\n\r\n" + part.value + "\r\n";
        }
        // An empty file name leaves the file part out altogether. To send a file that is there but
        // empty, give a name and empty content.
        if (!fileName.empty()) {
            body += std::string("--") + kBoundary +
                    "\r\nContent-Type: image/png\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                    fileName + "\"\r\n\r\n" + content + "\r\n";
        }
        return body + "--" + kBoundary + "--\r\n";
    }

    // Posts one form and returns the parsed answer. Port 0 stands for the fixture's HTTP port,
    // whose method the parameter hides, hence this->port(). Without a reply the result is a null
    // value and the status 0.
    Json::Value upload(const std::string& path, const std::vector<Part>& parts, const std::string& fileName,
                       const std::string& content, int port = 0, int* status = nullptr) {
        httplib::Client client("127.0.0.1", port ? port : this->port());
        client.set_read_timeout(10, 0);
        auto reply = client.Post((kApi + path).c_str(), multipart(parts, fileName, content),
                                 std::string("multipart/form-data; boundary=") + kBoundary);
        if (status) *status = reply ? reply->status : 0;
        return reply ? parsed(reply->body) : Json::Value();
    }

    Json::Value call(const std::string& path, const Json::Value& body) {
        return httpPostJson("127.0.0.1", port(), kApi + path, body);
    }

    // The client's JSON body: its own fields and the identity, "login_id" empty.
    static Json::Value withLogin(Json::Value body) {
        // The body is a copy, so a test can pass the same query or save several times and change
        // it in between. The empty login_id counts as an identity; a body with neither it nor a
        // token is refused with 10001.
        body["login_id"] = "";
        return body;
    }

    // Sets one fault from a rule in JSON text. A count of 1 is used up by the next matching call,
    // and the one after it is answered normally.
    Json::Value fault(const std::string& rule) { return admin("/admin/web/fault", parsed(rule)); }

    // Made anew for each upload and checksum, so the md5 sent with the transfer of loose.pdf fits
    // the stored file only if equal arguments give equal bytes.
    static std::string pdf() { return docpages::textPdf({"lesson"}, 200, 100); }
};

TEST_F(DocumentApiTest, EachCallAnswersTheClientsBodies) {
    // Upload and share-upload, the larger file through the upload port (the HTTP port takes 100 kB).
    const std::string big(150 * 1024, 'x');
    // The content is a run of x, not a PDF, and the add must still succeed. The capitals in the
    // file name must come back unchanged.
    const Json::Value added = upload("add.do", {{"flag", "document"}, {"course_id", "c1"}, {"login_id", ""}},
                                     "Report.PDF", big, uploadPort());
    ASSERT_EQ(0, added["errorcode"].asInt()) << zuva::json::write(added);
    const int64_t id = added["fileId"].asInt64();
    // A positive id also rules out the null value upload returns without a reply, whose fields
    // read as 0.
    ASSERT_GT(id, 0);
    EXPECT_EQ(id, added["data"]["fileId"].asInt64());
    EXPECT_EQ("Report.PDF", added["data"]["file_name"].asString());
    EXPECT_EQ(crypto::md5Hex(big), added["data"]["md5"].asString());
    const Json::Value shared =
        upload("share/add.do", {{"flag", "document"}, {"course_id", "c1"}, {"login_id", ""}}, "notes.pdf", pdf());
    ASSERT_EQ(0, shared["errorcode"].asInt()) << zuva::json::write(shared);
    // No "course_id" part when the course is empty.
    const Json::Value loose = upload("add.do", {{"flag", "document"}, {"login_id", ""}}, "loose.pdf", pdf());
    ASSERT_EQ(0, loose["errorcode"].asInt()) << zuva::json::write(loose);
    // The journal shows the parts in the order they came, and the boundary in the header.
    const Json::Value journal = adminGet("/admin/web/journal?call=docs/add&headers=content-type");
    // last_params belongs to the latest add, loose.pdf, so course_id is absent, while the empty
    // login_id still counts as a part.
    EXPECT_EQ(parsed(R"(["flag","login_id","file"])"), journal["calls"]["docs/add"]["last_params"]["parts"]);
    EXPECT_EQ("image/png", journal["calls"]["docs/add"]["last_params"]["file_content_type"].asString());
    EXPECT_EQ(std::string("multipart/form-data; boundary=") + kBoundary,
              journal["calls"]["docs/add"]["last_headers"]["content-type"].asString());

    // Select gives what add stored; its address downloads the file and converts.
    Json::Value query;
    query["course_id"] = "c1";
    const Json::Value own = call("select.do", withLogin(query));
    ASSERT_EQ(0, own["errorcode"].asInt());
    // Three files are stored by now, but notes.pdf, though also in c1, went through the share call
    // and loose.pdf has no course, which leaves Report.PDF.
    ASSERT_EQ(1u, own["data"].size()) << zuva::json::write(own);
    EXPECT_EQ(added["data"], own["data"][0]);
    const std::string url = own["data"][0]["file_url"].asString();
    httplib::Client store("127.0.0.1", uploadPort());
    // The stored address is a full one. Cutting it at /files/ leaves the path, which is then asked
    // of the upload port.
    auto back = store.Get(url.substr(url.find("/files/")).c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(big, back->body);
    httplib::Client web("127.0.0.1", port());
    const std::string form = "download_url=" + loose["data"]["file_url"].asString() + "&md5=" + crypto::md5Hex(pdf()) +
                             "&source_type=pdf&target_type=jpg";
    Json::Value converted;
    // Code "0" means the conversion is still running, so the same form is posted again until the
    // code changes. A lost reply gives a null code, which also ends the wait, and the check for
    // "1" then fails.
    ASSERT_TRUE(zvtest::waitFor([&] {
        auto reply = web.Post("/zuva/common/task/transfer.do", form, "application/x-www-form-urlencoded");
        converted = reply ? parsed(reply->body) : Json::Value();
        return converted["code"] != "0";
    }));
    EXPECT_EQ("1", converted["code"].asString()) << zuva::json::write(converted);
    // Without a course the list holds both plain uploads, Report.PDF and loose.pdf, and still not
    // the shared one.
    EXPECT_EQ(2u, call("select.do", withLogin(Json::Value(Json::objectValue)))["data"].size());
    const Json::Value shares = call("share/select.do", withLogin(query));
    ASSERT_EQ(1u, shares["data"].size());
    EXPECT_EQ("notes.pdf", shares["data"][0]["file_name"].asString());

    // Check upload, save result (with and without a transfer type), delete.
    Json::Value check;
    check["md5"] = crypto::md5Hex(big);
    EXPECT_TRUE(call("cheakupload.do", withLogin(check))["data"]["exists"].asBool());
    // Thirty-two zeros have the form of an MD5 but match no upload, so the answer is a plain
    // false. A value of the wrong length is an error instead, as the bad input test shows.
    check["md5"] = std::string(32, '0');
    EXPECT_FALSE(call("cheakupload.do", withLogin(check))["data"]["exists"].asBool());
    Json::Value save;
    // The cast names jsoncpp's own 64-bit type; where int64_t is a different type, the bare id
    // would be ambiguous among the integer constructors.
    save["file_id"] = Json::Int64(id);
    save["target_type"] = "jpg";
    save["transfer_result"] = "http://127.0.0.1/docs/x/1.jpg|http://127.0.0.1/docs/x/2.jpg";
    Json::Value saved = call("saveresult.do", withLogin(save));
    ASSERT_EQ(0, saved["errorcode"].asInt()) << zuva::json::write(saved);
    // A save without a transfer type must leave the field out of the answer, not give it as 0. The
    // second save, for the same id, then adds it.
    EXPECT_FALSE(saved["data"].isMember("transfer_type"));
    save["target_type"] = "html";
    save["transfer_type"] = 1;
    saved = call("saveresult.do", withLogin(save));
    EXPECT_EQ(1, saved["data"]["transfer_type"].asInt());
    EXPECT_EQ(save["transfer_result"], call("select.do", withLogin(query))["data"][0]["transfer_result"]);
    Json::Value remove;
    // Delete takes its ids as one text, separated by commas, where saveresult takes file_id as a
    // number.
    remove["fileIds"] = std::to_string(id);
    EXPECT_EQ(0, call("delete.do", withLogin(remove))["errorcode"].asInt());
    EXPECT_EQ(0u, call("select.do", withLogin(query))["data"].size());
    // The second delete finds nothing, and gets the same 10008 as an id that belongs to another
    // owner.
    EXPECT_EQ(10008, call("delete.do", withLogin(remove))["errorcode"].asInt());

    // The record host keeps records as reports.
    Json::Value record;
    record["event"] = "opened";
    record["page"] = 3;
    EXPECT_EQ(0, httpPostJson("127.0.0.1", port(), "/v1/clientrecord", record)["errorcode"].asInt());
    const Json::Value reports = adminGet("/admin/web/reports?kind=clientrecord");
    ASSERT_EQ(1u, reports["reports"].size());
    // The report must equal the posted record as a whole, so an added or dropped field fails here.
    EXPECT_EQ(record, reports["reports"][0]);
}

TEST_F(DocumentApiTest, ALiveSessionOrTheLoginIdNamesTheOwner) {
    const WebSession teacher = logIn("teacher1", "orvaneTeach1");
    const std::vector<Part> asTeacher = {
        {"flag", "document"}, {"user_token", teacher.session}, {"user_device", "{0123}"}};
    ASSERT_EQ(0, upload("add.do", asTeacher, "mine.pdf", pdf())["errorcode"].asInt());
    ASSERT_EQ(0, upload("add.do", {{"flag", "document"}, {"login_id", ""}}, "anon.pdf", pdf())["errorcode"].asInt());

    Json::Value mine(Json::objectValue);
    mine["course_id"] = "";
    mine["user_token"] = teacher.session;
    mine["user_device"] = "{0123}";
    const Json::Value list = call("select.do", mine);
    // Two files were added, one with the session and one with the empty login_id. A single entry
    // shows that the session's list leaves out the other.
    ASSERT_EQ(1u, list["data"].size());
    EXPECT_EQ("mine.pdf", list["data"][0]["file_name"].asString());
    EXPECT_EQ("anon.pdf",
              call("select.do", withLogin(Json::Value(Json::objectValue)))["data"][0]["file_name"].asString());

    // An unknown token gives 10003, a failed login. An identity that is absent or of the wrong
    // type gives 10001, the code of bad input.
    const struct {
        const char* what;
        Json::Value body;
        int errorcode;
    } refused[] = {
        {"unknown token", parsed(R"({"course_id":"","user_device":"x","user_token":"0123456789abcdef"})"), 10003},
        {"neither token nor login id", parsed(R"({"course_id":""})"), 10001},
        {"token as an object", parsed(R"({"course_id":"","user_token":{}})"), 10001},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const Json::Value answer = call("select.do", r.body);
        EXPECT_EQ(r.errorcode, answer["errorcode"].asInt());
        EXPECT_FALSE(answer["errormsg"].asString().empty());
    }
    EXPECT_EQ(10003,
              upload("add.do", {{"flag", "document"}, {"user_token", "0123456789abcdef"}}, "x.pdf", pdf())["errorcode"]
                  .asInt());
    // The journal shows the calls with the token masked, and no log line holds it.
    const Json::Value journal = adminGet("/admin/web/journal?call=docs/add");
    // The latest add is the refused one, and the accepted one before it carried no token, so the
    // mask can be seen here only if refused calls are journaled too. The log is then searched for
    // the teacher's live session.
    EXPECT_EQ("***", journal["calls"]["docs/add"]["last_params"]["user_token"].asString());
    for (const std::string& line : serverLog.lines()) EXPECT_EQ(std::string::npos, line.find(teacher.session)) << line;
}

TEST_F(DocumentApiTest, BadInputIsRefusedWithAReasonAndNothingIsStored) {
    const int64_t id = upload("add.do", {{"flag", "document"}, {"login_id", ""}}, "a.pdf", pdf())["fileId"].asInt64();
    // Bodies are kept as raw text and posted directly, since call takes a Json::Value and could
    // not send text that is not JSON.
    const struct {
        const char* what;
        const char* path;
        std::string body;
    } json[] = {
        {"not JSON", "select.do", "course_id=1"},
        {"an array", "select.do", "[]"},
        {"ids with another separator", "delete.do", R"({"fileIds":"1;2","login_id":""})"},
        {"no ids", "delete.do", R"({"fileIds":"","login_id":""})"},
        {"id as text", "saveresult.do", R"({"file_id":"1","login_id":"","target_type":"jpg","transfer_result":"x"})"},
        {"unknown target", "saveresult.do", R"({"file_id":1,"login_id":"","target_type":"exe","transfer_result":"x"})"},
        {"no result", "saveresult.do", R"({"file_id":1,"login_id":"","target_type":"jpg"})"},
        {"short md5", "cheakupload.do", R"({"login_id":"","md5":"abc"})"},
        {"an upload that is not multipart", "add.do", R"({"login_id":""})"},
    };
    for (const auto& j : json) {
        SCOPED_TRACE(j.what);
        httplib::Client client("127.0.0.1", port());
        auto reply = client.Post((kApi + j.path).c_str(), j.body, "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(10001, parsed(reply->body)["errorcode"].asInt()) << reply->body;
    }
    // These go to the upload port, as the HTTP port's own 100 kB cap would stop the 301 KiB file
    // before the document limit is tried. "No file" has no file part at all, while "empty file"
    // has one with no bytes.
    const struct {
        const char* what;
        std::vector<Part> parts;
        std::string fileName;
        std::string content;
    } uploads[] = {
        {"no flag", {{"login_id", ""}}, "a.pdf", pdf()},
        {"another flag", {{"flag", "picture"}, {"login_id", ""}}, "a.pdf", pdf()},
        {"no file", {{"flag", "document"}, {"login_id", ""}}, "", ""},
        {"empty file", {{"flag", "document"}, {"login_id", ""}}, "a.pdf", ""},
        {"over the limit", {{"flag", "document"}, {"login_id", ""}}, "a.pdf", std::string(301 * 1024, 'x')},
        {"a name of dots", {{"flag", "document"}, {"login_id", ""}}, "..", pdf()},
    };
    for (const auto& u : uploads) {
        SCOPED_TRACE(u.what);
        EXPECT_EQ(10001, upload("add.do", u.parts, u.fileName, u.content, uploadPort())["errorcode"].asInt());
    }
    httplib::Client client("127.0.0.1", port());
    // Written by hand because multipart builds only complete bodies: this one has neither the
    // blank line after a part's headers nor a closing delimiter.
    auto garbled = client.Post((kApi + "add.do").c_str(), "--x\r\nno headers here", "multipart/form-data; boundary=x");
    ASSERT_TRUE(garbled);
    EXPECT_EQ(10001, parsed(garbled->body)["errorcode"].asInt()) << garbled->body;
    // Another owner's document is not found, a delete is all or nothing, and a result needs an
    // upload of the caller's (the client's id is 0 before its first upload); the list still holds
    // exactly the one upload, without a result.
    const int64_t theirs =
        upload("add.do", {{"flag", "document"}, {"login_id", "someone"}}, "b.pdf", pdf())["fileId"].asInt64();
    // Here the input is well formed and the ids are at fault, so the code is 10008, not 10001.
    // With ids 1 and 2 the second body reads {"fileIds":"1,2","login_id":""}: the caller owns 1
    // but not 2, and the delete must leave 1 in place.
    const struct {
        const char* what;
        const char* path;
        std::string body;
    } notFound[] = {
        {"another's id", "delete.do", R"({"fileIds":")" + std::to_string(id) + R"(","login_id":"someone"})"},
        {"one of two ids another's", "delete.do",
         R"({"fileIds":")" + std::to_string(id) + "," + std::to_string(theirs) + R"(","login_id":""})"},
        {"a result for another's id", "saveresult.do",
         R"({"file_id":)" + std::to_string(theirs) + R"(,"login_id":"","target_type":"jpg","transfer_result":"x"})"},
        {"a result before any upload", "saveresult.do",
         R"({"file_id":0,"login_id":"","target_type":"jpg","transfer_result":"x"})"},
    };
    for (const auto& n : notFound) {
        SCOPED_TRACE(n.what);
        EXPECT_EQ(10008, call(n.path, parsed(n.body))["errorcode"].asInt());
    }
    const Json::Value list = call("select.do", withLogin(Json::Value(Json::objectValue)));
    // The other owner's b.pdf is stored too but does not show in this list. The single entry is
    // the first upload, which outlived both refused deletes.
    ASSERT_EQ(1u, list["data"].size());
    EXPECT_EQ(id, list["data"][0]["fileId"].asInt64());
    EXPECT_EQ("", list["data"][0]["transfer_result"].asString());
}

TEST_F(DocumentApiTest, PathsInNamesAreDroppedAndUploadsAreNeverPages) {
    const std::string page = "<html><script>alert(1)</script></html>";
    // Of the name only the last component may remain. The page itself is stored byte for byte, but
    // it is served as octet-stream with nosniff, so that a browser does not render it or run its
    // script.
    const Json::Value added = upload("add.do", {{"flag", "document"}, {"login_id", ""}}, "../../tmp/page.html", page);
    ASSERT_EQ(0, added["errorcode"].asInt()) << zuva::json::write(added);
    EXPECT_EQ("page.html", added["data"]["file_name"].asString());
    const std::string url = added["data"]["file_url"].asString();
    httplib::Client store("127.0.0.1", uploadPort());
    auto back = store.Get(url.substr(url.find("/files/")).c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(page, back->body);
    EXPECT_EQ("application/octet-stream", back->get_header_value("Content-Type"));
    EXPECT_EQ("nosniff", back->get_header_value("X-Content-Type-Options"));
}

TEST_F(DocumentApiTest, StatusFaultsWriteTheCallsOwnFields) {
    const struct {
        const char* rule;
        // A function rather than a ready answer, because the request must go out after the fault
        // of its case has been set.
        std::function<Json::Value()> ask;
        // The whole answer is compared. A rule without a message gets the default text, while an
        // explicit empty one stays empty. Code keeps its type, "0" as text and 1 as a number. In
        // the last case fileId 77 comes through, but status 9 is dropped, as it is no field of the
        // add call.
        const char* expected;
    } cases[] = {
        {R"({"call":"docs/transfer","mode":"status","code":"0","msg":"busy","count":1})",
         [&] {
             // The address x names nothing to download, so the answer can come only from the rule.
             httplib::Client client("127.0.0.1", port());
             auto reply = client.Post("/zuva/common/task/transfer.do", "download_url=x&target_type=jpg",
                                      "application/x-www-form-urlencoded");
             return reply ? parsed(reply->body) : Json::Value();
         },
         R"({"code":"0","msg":"busy"})"},
        {R"({"call":"docs/transfer","mode":"status","code":1,"data":{"file_transfer_root":"R","file_transfer_result":["1.jpg"]},"count":1})",
         [&] {
             httplib::Client client("127.0.0.1", port());
             auto reply = client.Post("/zuva/common/task/transfer.do", "download_url=x&target_type=jpg",
                                      "application/x-www-form-urlencoded");
             return reply ? parsed(reply->body) : Json::Value();
         },
         R"({"code":1,"data":{"file_transfer_root":"R","file_transfer_result":["1.jpg"]},"msg":"fault set by the admin API"})"},
        {R"({"call":"docs/select","mode":"status","errorcode":5,"errormsg":"","count":1})",
         [&] { return call("select.do", withLogin(Json::Value(Json::objectValue))); },
         R"({"data":{},"errorcode":5,"errormsg":""})"},
        {R"({"call":"docs/add","mode":"status","errorcode":0,"fileId":77,"status":9,"count":1})",
         [&] {
             return upload("add.do", {{"flag", "document"}, {"login_id", ""}}, "a.pdf", pdf());
         },
         R"({"data":{},"errorcode":0,"errormsg":"fault set by the admin API","fileId":77})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each rule has a count of 1 and is used up by its own request, so none is left over for
        // the next case, even where two cases share a call.
        ASSERT_EQ(0, fault(c.rule)["errorcode"].asInt());
        EXPECT_EQ(parsed(c.expected), c.ask());
    }
    // The other modes apply too: a refused record post closes without an answer.
    fault(R"({"call":"docs/record","mode":"refuse","count":1})");
    httplib::Client client("127.0.0.1", port());
    auto refused = client.Post("/v1/clientrecord", "{}", "application/json");
    // A connection closed without an answer may show up as no reply at all or as one with an empty
    // body, and either is accepted.
    EXPECT_TRUE(!refused || refused->body.empty());
    // The fault was spent on the first post, so an equal one now succeeds.
    EXPECT_EQ(
        0, httpPostJson("127.0.0.1", port(), "/v1/clientrecord", Json::Value(Json::objectValue))["errorcode"].asInt());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
