// The program with a data folder: what it prints, a second process on the same folder, and (real
// time) the real key size and password hashing.
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "Sdk/utils/jsonutil.h"
#include "childprocess.h"
#include "peer/signalpeer.h"
#include "web/defaultsalt.h"
#include "web/signonkeys.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

// Upper bound of every wait for the program: the real-time test's start makes a 4096-bit key.
constexpr std::chrono::seconds kProgramWait{180};

std::vector<std::string> programArguments(const zvtest::TempDir& folder) {
    return {"--http-port", "0",          "--tcp-port",        "0",      "--udp-port", "0", "--upload-port",
            "0",           "--data-dir", folder.file("data"), "--quiet"};
}

// The HTTP port of the first line the program prints.
int listeningPort(const std::string& line) {
    std::smatch match;
    const bool matched = std::regex_match(
        line, match,
        std::regex(
            R"(^orvane-localserver listening host=127\.0\.0\.1 http_port=(\d+) tcp_port=\d+ udp_port=\d+ upload_port=(\d+)$)"));
    return matched ? std::stoi(match[1]) : 0;
}

// Sign-on with a seeded account: token request, then the token log-in.
void expectSignOn(int httpPort) {
    const Params sign{{"account", "student1"}, {"password", "b3J2YW5lTGVhcm4x"}};  // "orvaneLearn1"
    httplib::Client client("127.0.0.1", httpPort);
    client.set_url_encode(false);
    // The password check hashes at the real iteration count: seconds under a sanitizer on a busy machine.
    client.set_read_timeout(std::chrono::seconds(60));
    auto tokenReply = client.Post(("/?act=client_sign&encode=" + testsigner::digest(sign, kDefaultSigningSalt)).c_str(),
                                  testsigner::joined(sign), "application/x-www-form-urlencoded");
    ASSERT_TRUE(tokenReply);
    Json::Value token;
    ASSERT_TRUE(zuva::json::parse(tokenReply->body, token));
    ASSERT_EQ(0, token["status"].asInt()) << tokenReply->body;
    const Params login{{"sso_channel", "client"}, {"sso_cookie", token["data"].asString()}};
    const Json::Value session =
        httpGetJson("127.0.0.1", httpPort, "/?act=token&" + testsigner::signedQuery(login, kDefaultSigningSalt));
    EXPECT_EQ("2", session["data"]["user_type"].asString());
}

// The data folder starts with a small key pair, which the program loads instead of making one (the
// real key size is the real-time test's below).
TEST(WebProgram, SeedsPrintsAndRefusesASecondProcessOnTheSameFolder) {
    zvtest::TempDir folder;
    std::filesystem::create_directories(folder.file("data"));
    SignOnKeys prepared;
    std::string error;
    ASSERT_TRUE(prepared.loadOrCreate(folder.file("data"), error, 1024)) << error;
    const std::vector<std::string> args = programArguments(folder);
    zvtest::ChildProcess first(ORVANE_LOCALSERVER_PROGRAM, args, folder.file("first.err"));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waitCount("", 4, kProgramWait));
    const std::vector<std::string> printed = first.lines();
    const int httpPort = listeningPort(printed[0]);
    ASSERT_GT(httpPort, 0) << printed[0];
    EXPECT_EQ("sign-on public key: " + folder.file("data/signon-public.pem"), printed[1]);
    EXPECT_EQ(prepared.publicKeyPem(), zvtest::readFile(folder.file("data/signon-public.pem"))) << "the pair it found";
    EXPECT_NE(std::string::npos, printed[2].find("seeded a new demo school"));
    EXPECT_EQ("  teacher1 / orvaneTeach1  (teacher, Li Ming)", printed[3]);
    expectSignOn(httpPort);

    // The select address the client is configured with.
    const Json::Value select = httpGetJson("127.0.0.1", httpPort, "/server/select.do");
    EXPECT_EQ(0, select["errorcode"].asInt());
    EXPECT_TRUE(select["server"].isArray());

    zvtest::ChildProcess second(ORVANE_LOCALSERVER_PROGRAM, args, folder.file("second.err"));
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitExit(kProgramWait));
    EXPECT_EQ(1, second.exitStatus());
    const std::string refusal = zvtest::readFile(folder.file("second.err"));
    EXPECT_NE(std::string::npos,
              refusal.find("is in use by another orvane-localserver (pid " + std::to_string(first.processId())))
        << refusal;

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitExit(kProgramWait));
    EXPECT_EQ(0, first.exitStatus());
}

// A first start as a user's: the real 4096-bit key made in the empty folder and the real password
// hashing of the seeded accounts (seconds; the plain pass only).
TEST(WebProgramRealtime, MakesTheRealKeyAndSignsOnAtTheRealPasswordHashing) {
    zvtest::TempDir folder;
    zvtest::ChildProcess program(ORVANE_LOCALSERVER_PROGRAM, programArguments(folder), folder.file("program.err"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitCount("", 4, kProgramWait));
    const int httpPort = listeningPort(program.lines()[0]);
    ASSERT_GT(httpPort, 0) << program.lines()[0];
    const std::string pem = zvtest::readFile(folder.file("data/signon-public.pem"));
    EXPECT_GT(pem.size(), 750u) << "a 4096-bit public key";
    expectSignOn(httpPort);
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitExit(kProgramWait));
    EXPECT_EQ(0, program.exitStatus());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
