// Sign-on: token request, token log-in, sessions; the browser link; what a restart keeps; one
// server per data folder.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <ctime>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/conversionstatus.h"
#include "web/signon.h"
#include "store/database.h"
#include "store/schoolschema.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

using SignOn = WebFixture;

// The token from requestToken() is exchanged for a session by tokenLogIn(), and the session id and
// user type of that reply go with each later api() call. The ASSERT checks stop the test where the
// next step would have nothing to work with.
TEST_F(SignOn, TokenThenLogInGivesASessionForTheOrderList) {
    const Json::Value token = requestToken("teacher1", "orvaneTeach1");
    ASSERT_EQ(0, token["status"].asInt()) << zuva::json::write(token);
    ASSERT_TRUE(token["data"].isString());
    EXPECT_EQ(32u, token["data"].asString().size());

    const Json::Value login = tokenLogIn(token["data"].asString());
    ASSERT_EQ(0, login["status"].asInt()) << zuva::json::write(login);
    const Json::Value& data = login["data"];
    EXPECT_EQ("1", data["user_type"].asString());
    // This check is not implied by the one above: asString() would turn a JSON number 1 into "1"
    // as well, so only isString() shows that the reply carries text.
    EXPECT_TRUE(data["user_type"].isString());
    EXPECT_EQ("Li Ming", data["teacher_name"].asString());
    EXPECT_TRUE(data["teacher_pic"].asString().find("http://127.0.0.1:") == 0);
    EXPECT_FALSE(data.isMember("student_name"));
    const WebSession session{data["user_session"].asString(), data["user_type"].asString()};

    const Json::Value orders = api("client", "order_list", session);
    ASSERT_EQ(0, orders["status"].asInt()) << zuva::json::write(orders);
    EXPECT_TRUE(orders["data"]["order_order"].isObject());

    // The token logs in once only.
    const Json::Value again = tokenLogIn(token["data"].asString());
    // A spent token gets code 10007, the same answer as a token that was never given out, which
    // the next test sends.
    EXPECT_EQ(1, again["status"].asInt());
    EXPECT_EQ(10007, again["code"].asInt());

    // A student gets the student's names.
    const Json::Value student = tokenLogIn(requestToken("student2", "orvaneLearn2")["data"].asString())["data"];
    EXPECT_EQ("12", student["user_type"].asString());
    EXPECT_EQ("Chen Jie", student["student_name"].asString());
}

TEST_F(SignOn, WrongPasswordsUnknownAccountsAndWrongUserTypesAreRefused) {
    for (const auto& attempt : std::vector<std::pair<std::string, std::string>>{
             {"teacher1", "orvaneTeach2"}, {"teacher1", ""}, {"nobody", "orvaneTeach1"}}) {
        // The three attempts are a wrong password for a known account, an empty password, and a
        // password that belongs to another account than the one named.
        const Json::Value refused = requestToken(attempt.first, attempt.second);
        EXPECT_EQ(1, refused["status"].asInt()) << attempt.first;
        EXPECT_NE(13001, refused["code"].asInt());
        EXPECT_FALSE(refused["error"].asString().empty());
    }
    EXPECT_EQ(10007, tokenLogIn("0123456789abcdef0123456789abcdef")["code"].asInt());

    // The session itself is genuine and only its user type is changed afterwards, so the refusal
    // can come from nothing but the mismatch between the two.
    WebSession session = logIn("student1", "orvaneLearn1");
    session.userType = "1";  // a student claiming to be a teacher
    EXPECT_EQ(10003, api("client", "order_list", session)["code"].asInt());
    // The password never reaches the log or the journal.
    EXPECT_FALSE(serverLog.contains("orvaneLearn1"));
    // Journal entries are keyed by call name and keep the parameters of the last request. The
    // password key stays in the entry with its value masked.
    const Json::Value journal = adminGet("/admin/web/journal?call=signon/client_sign");
    EXPECT_EQ("***", journal["calls"]["signon/client_sign"]["last_params"]["password"].asString());
}

TEST_F(SignOn, BrowserLinkDecryptsWithTheServersKey) {
    const WebSession session = logIn("teacher1", "orvaneTeach1");
    (void)session;
    // This token is spent by the log-in below and still works in the links that follow, two of
    // which answer 200. What is used up there is the link, not the token.
    const std::string token = requestToken("teacher1", "orvaneTeach1")["data"].asString();
    tokenLogIn(token);

    // Encrypt {"token","url"} with the public half the server wrote, as the client does.
    const std::string pem = zvtest::readFile(server->web()->publicKeyPath());
    ASSERT_NE(std::string::npos, pem.find("BEGIN PUBLIC KEY"));
    auto link = [&](const std::string& json) {
        // The memory BIO reads the PEM text in place and does not copy it, so the string must
        // outlive the BIO.
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
        EVP_PKEY_encrypt_init(context);
        // PKCS#1 v1.5 padding takes 11 bytes of the block, so the JSON may be at most the key size
        // less 11 bytes. This is why the links are kept short.
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        size_t length = 0;
        // With a null output this call only reports the largest size the cipher can have. The
        // second call writes the bytes and sets the true length, to which the buffer is then cut.
        EVP_PKEY_encrypt(context, nullptr, &length, reinterpret_cast<const unsigned char*>(json.data()), json.size());
        std::string cipher(length, '\0');
        EVP_PKEY_encrypt(context, reinterpret_cast<unsigned char*>(&cipher[0]), &length,
                         reinterpret_cast<const unsigned char*>(json.data()), json.size());
        cipher.resize(length);
        EVP_PKEY_CTX_free(context);
        EVP_PKEY_free(key);
        // Base64 gives 4 characters for each 3 bytes begun, and EVP_EncodeBlock also writes a
        // closing NUL. For 128 cipher bytes that is 4 * 43 = 172 characters plus 1; the returned
        // count leaves the NUL out, so the resize drops it.
        std::string base64(4 * ((cipher.size() + 2) / 3) + 1, '\0');
        base64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]),
                                                          reinterpret_cast<const unsigned char*>(cipher.data()),
                                                          static_cast<int>(cipher.size()))));
        // Base64 may hold "+", "/" and "=", which have to be encoded before they go into a query.
        return "/auth.php?auth=" + testsigner::encode(base64);
    };
    int status = 0;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The end is pasted in as raw JSON: digits become a number, a value with its own quotes
    // becomes a string, and an empty argument leaves the key out altogether.
    auto tokenLink = [&](const std::string& validUntil) {
        // Compact: the test key is short.
        const std::string until = validUntil.empty() ? std::string() : ",\"valid_until\":" + validUntil;
        return link("{\"token\":\"" + token + "\",\"url\":\"http://school/x?a=<b>\"" + until + "}");
    };
    // The link is kept in a variable because the padding is random: encrypting the same JSON again
    // would give a different link, and the second visit below must use the very same one.
    const std::string fresh = tokenLink(std::to_string(now + 60));
    const std::string signedIn = get(fresh, &status);
    EXPECT_EQ(200, status);
    EXPECT_NE(std::string::npos, signedIn.find("Signed in as Li Ming")) << signedIn;
    // The page shows the link's url, so its markup has to come out escaped. The url was given a
    // "<b>" for this check.
    EXPECT_NE(std::string::npos, signedIn.find("http://school/x?a=&lt;b&gt;"));
    EXPECT_EQ(std::string::npos, signedIn.find("<b>"));
    // A link signs in once, and only before its end that lies at most the link lifetime ahead.
    EXPECT_NE(std::string::npos, get(fresh, &status).find("has been used"));
    EXPECT_EQ(403, status);
    // A client clock a little ahead of the server's still signs in.
    const int64_t lifetime = ::orvane::localserver::SignOn::kBrowserLinkLifetimeSeconds;
    get(tokenLink(std::to_string(now + lifetime + 5)), &status);
    EXPECT_EQ(200, status);
    // The end lies 60 seconds beyond the lifetime and the allowed clock difference together, so
    // the seconds the test itself takes cannot bring it back into range.
    const std::string tooLong =
        std::to_string(now + lifetime + ::orvane::localserver::SignOn::kClientClockAheadSeconds + 60);
    // The four ends are a missing one, one just past, one too far ahead and one that is not a
    // number. They share one answer, so a link without a usable end is treated as expired.
    for (const std::string& until : {std::string(), std::to_string(now - 1), tooLong, std::string("\"soon\"")}) {
        EXPECT_NE(std::string::npos, get(tokenLink(until), &status).find("has expired")) << until;
        EXPECT_EQ(403, status) << until;
    }

    // An empty token is no error: the page opens without a sign-in, and the link needs no end.
    const std::string anonymous = get(link("{\"token\": \"\", \"url\": \"http://school/\"}"), &status);
    EXPECT_EQ(200, status);
    EXPECT_NE(std::string::npos, anonymous.find("Not signed in"));

    get(link("{\"token\": \"ffffffffffffffffffffffffffffffff\", \"url\": \"http://school/\"}"), &status);
    EXPECT_EQ(403, status);
    get("/auth.php?auth=bm90IGEgY2lwaGVy", &status);
    // An auth value that was not made with the server's public key gets 400, while the links above
    // that could be read but not accepted got 403.
    EXPECT_EQ(400, status);
}

// The SDK's event-log uploads, when the client's push hosts name this server.
TEST_F(SignOn, EventLogUploadsAreStored) {
    int status = 0;
    const std::string reply = post("/v1/clientproducer/pushdata", R"([{"type":500,"level":1}])", &status);
    EXPECT_EQ(200, status);
    EXPECT_EQ(R"({"code":0})", reply);
    const Json::Value stored = adminGet("/admin/web/reports?kind=eventlog")["reports"];
    ASSERT_EQ(1u, stored.size());
    // Each upload is stored as one report holding the whole posted body. The first index picks the
    // upload, the second the event inside its array.
    EXPECT_EQ(500, stored[0][0]["type"].asInt());
    post("/v1/clientproducer/pushdata", "not json", &status);
    EXPECT_EQ(400, status);
}

TEST_F(SignOn, SessionsAndDataSurviveARestartOnTheSameFolder) {
    const WebSession teacher = logIn("teacher1", "orvaneTeach1");
    ASSERT_EQ(0, api("client", "note_add", teacher, {{"oct_id", "1001"}, {"note_content", "kept"}})["status"].asInt());
    // The key is read before the stop so that it can be compared after the restart. A new key
    // would make links encrypted with the old one unreadable.
    const std::string keyBefore = zvtest::readFile(server->web()->publicKeyPath());
    stopServer();
    // Sessions and passwords are kept as digests only.
    const std::string stored =
        zvtest::readFile(dataDir.file("data/school.sqlite")) + zvtest::readFile(dataDir.file("data/school.sqlite-wal"));
    // Both files are read because in WAL mode committed rows may still be in the "-wal" file and
    // not yet in the main one.
    EXPECT_NE(std::string::npos, stored.find("Li Ming"));        // the files read hold the school
    EXPECT_EQ(std::string::npos, stored.find("orvaneTeach1"));  // passwords are hashed
    EXPECT_EQ(std::string::npos, stored.find(teacher.session));

    std::string error;
    ASSERT_TRUE(startServer(&error)) << error;
    EXPECT_FALSE(server->web()->seededNow());
    EXPECT_EQ(keyBefore, zvtest::readFile(server->web()->publicKeyPath()));
    // The session from before the restart is used without a new log-in, so this call shows that
    // the session was kept as well as the note.
    const Json::Value notes = api("client", "note_detail", teacher, {{"oct_id", "1001"}});
    ASSERT_EQ(0, notes["status"].asInt()) << zuva::json::write(notes);
    ASSERT_EQ(1u, notes["data"]["notes"].size());
    EXPECT_EQ("kept", notes["data"]["notes"][0]["note_content"].asString());
    // Not seeded twice.
    EXPECT_EQ(2u, api("banner", "banner_list", teacher, {{"banner_recommend", "12"}})["data"].size());
}

TEST_F(SignOn, ASecondServerOnTheSameFolderIsRefused) {
    LocalServerOptions options;
    options.web = webOptions();
    options.quiet = true;
    // The fixture's own server is still running with the same web options, so start() has to fail
    // and give its reason in the error text.
    LocalServer second(options);
    std::string error;
    EXPECT_FALSE(second.start(error));
    EXPECT_NE(std::string::npos, error.find("is in use by another orvane-localserver")) << error;
    // The first one still answers.
    EXPECT_EQ(0, requestToken("student1", "orvaneLearn1")["status"].asInt());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane

namespace orvane {
namespace localserver {
namespace {

TEST(SchoolDatabase, IsCreatedAtTheNewestSchemaAndRefusesANewerOne) {
    zvtest::TempDir folder;
    const std::string path = folder.file("school.sqlite");
    std::string error;
    {
        Database database;
        ASSERT_TRUE(database.open(path, error)) << error;
        // The schema version is the number of upgrade steps applied, so adding a step to the list
        // raises the expected value by itself.
        EXPECT_EQ(static_cast<int>(schoolSchemaSteps().size()), database.schemaVersion());
        EXPECT_EQ("wal", database.row("PRAGMA journal_mode")["journal_mode"].asString());
        // The version is kept in SQLite's user_version. Setting it to 99 makes the file look like
        // one from a later program, and the end of the block closes it before it is opened again.
        ASSERT_TRUE(database.run("PRAGMA user_version=99"));
    }
    Database newer;
    EXPECT_FALSE(newer.open(path, error));
    EXPECT_NE(std::string::npos, error.find("schema version 99 is newer than this program knows")) << error;
}

TEST(SchoolDatabase, CoursewareStoredWithoutAStatusIsNotConverted) {
    zvtest::TempDir folder;
    std::string error;
    Database database;
    ASSERT_TRUE(database.open(folder.file("school.sqlite"), error)) << error;
    // The insert names no change_status, so the value read back is the column's default. A changed
    // default in the schema would show up here.
    const int64_t id = database.insert(
        "INSERT INTO courseware(user_id, courseware_name, courseware_url, courseware_addtime) VALUES(1, 'a', 'b', 0)",
        {});
    ASSERT_GE(id, 0);
    EXPECT_EQ(zuva::conversion::kNotConverted,
              database.number("SELECT change_status FROM courseware WHERE courseware_id = ?", {id}));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
