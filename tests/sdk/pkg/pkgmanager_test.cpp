// Application packages: HTTP broadcast and unicast against the room stand-in, 'U' and 'V' frames as
// a loopback TCP peer receives them from a real signal manager, and delivery of pushed packages.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/v3/entity/api/pkgreceivebean.h"
#include "Sdk/v3/manager/pkgmanager.h"
#include "tcp_loopback_peer.h"
#include "usermanagerfixture.h"

using namespace zvtest;
using zuva::PkgManager;

namespace {

constexpr const char* kBroadcastPath = "room/pkg/broadcast.do";
constexpr const char* kUnicastPath = "room/pkg/unicast.do";
// The inner text of the message "abc" with the type 7, as it travels in "body".
constexpr const char* kInner = R"({\"message\":\"abc\",\"type\":7})";

// Keeps the packages in order of arrival. The mutex lets a delivery on another thread run while a
// test reads.
class RecordingPkgListener : public zuva::PkgListener {
public:
    void onPkgReceive(const zuva::Pkg& pkg) override {
        std::lock_guard<std::mutex> lock(mutex);
        pkgs.push_back(pkg);
    }
    // Returns a copy made under the lock, so a caller can index it while further packages arrive.
    std::vector<zuva::Pkg> received() const {
        std::lock_guard<std::mutex> lock(mutex);
        return pkgs;
    }

private:
    mutable std::mutex mutex;
    std::vector<zuva::Pkg> pkgs;
};

class PkgTest : public UserManagerFixture {
protected:
    void SetUp() override {
        UserManagerFixture::SetUp();
        signal = std::make_unique<zuva::SignalManager>(zuva::SignalManager::Timings());
        // The package manager receives a raw pointer, so the signal manager has to be built first
        // and destroyed last.
        pkg = std::make_unique<PkgManager>(signal.get());
        zuva::ZuvaSDKManager::pkgManager = pkg.get();
        zuva::ZuvaSDKManager::secretPkgManagerListener = pkg.get();
        pkg->addListener(&received);
    }
    void TearDown() override {
        // Reverse of the order in SetUp: the package manager goes before the signal manager it was
        // given.
        pkg.reset();
        // These static pointers outlive the fixture, so they are cleared before the next test.
        zuva::ZuvaSDKManager::pkgManager = nullptr;
        zuva::ZuvaSDKManager::secretPkgManagerListener = nullptr;
        signal.reset();
        UserManagerFixture::TearDown();
    }

    void join() { joinWith(joinReply({})); }

    void connectSignal() {
        // A zero from startService does not mean that the peer has the connection yet. Waiting for
        // the session keeps a send that follows at once from being refused for want of a
        // transport. A failed assertion here leaves only this helper, not the calling test.
        signal->SetServerList({zvtest::loopbackServer(peer.port())});
        ASSERT_EQ(signal->startService(), 0);
        ASSERT_TRUE(peer.waitForSessions(1));
    }
    // The n-th data frame the peer received (0 based), split into its header and body.
    struct Frame {
        // The zero defaults are what frame() returns when no usable frame came.
        unsigned char type = 0;
        uint32_t length = 0;
        std::string body;
    };
    // A frame is one type byte, a four-byte length with the lowest byte first, then the body. The
    // bytes 55 2C 01 00 00 thus announce type 0x55 and 0x2C + 1 * 256 = 300 bytes of body.
    Frame frame(size_t n) {
        // The index starts at 0, so frame n exists once n + 1 frames have arrived.
        EXPECT_TRUE(peer.waitForDataFrames(n + 1));
        const auto frames = peer.dataFrames();
        Frame out;
        // After a timeout or a frame shorter than its header, the test goes on with an empty frame
        // and fails on the comparison instead of reading out of range.
        if (frames.size() <= n || frames[n].bytes.size() < 5) return out;
        const std::string& bytes = frames[n].bytes;
        out.type = static_cast<unsigned char>(bytes[0]);
        // The inner cast to unsigned char matters where char is signed: a byte of 0x80 or more
        // would otherwise be sign-extended and set the higher bits of the length.
        for (int i = 0; i < 4; ++i) out.length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[1 + i])) << (8 * i);
        out.body = bytes.substr(5);
        // The length counts the body alone, without the five header bytes.
        EXPECT_EQ(out.length, out.body.size());
        return out;
    }
    // Gives the bare key and a list of one token; the caller adds the commas and braces around it.
    static std::string exclusion(const std::string& token) {
        return R"("other_than_session_ids":[")" + token + R"("])";
    }

    zvtest::TcpLoopbackPeer peer;
    // Declared before the package manager, so this listener outlives the object that holds its
    // address.
    RecordingPkgListener received;
    std::unique_ptr<zuva::SignalManager> signal;
    std::unique_ptr<PkgManager> pkg;
};

}  // namespace

TEST_F(PkgTest, NothingIsSentOutOfTheRoom) {
    // The transport is up, which leaves the missing room as the only reason to refuse the TCP
    // sends.
    connectSignal();
    CountingReceipt broadcast, unicast, tcpBroadcast, tcpUnicast;
    pkg->sendBroadcastPkg("abc", 7, &broadcast);
    pkg->sendUnicastPkg("abc", 7, "s2", &unicast);
    pkg->sendTcpBroadcastPkg("abc", 7, &tcpBroadcast);
    pkg->sendTcpUnicastPkg("abc", 7, "s2", &tcpUnicast);
    // Refused at once, each told once.
    for (auto* outcome : {&broadcast, &unicast, &tcpBroadcast, &tcpUnicast}) {
        EXPECT_EQ(outcome->errors, 1);
        EXPECT_EQ(outcome->outcomes(), 1);
    }
    EXPECT_TRUE(logs.waitContains("PkgManager:sendTcpBroadcastPkg: please join the room first"));
    // Gives a request or frame sent by mistake time to arrive before the counts are compared with
    // zero.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.countOf(kBroadcastPath) + service.countOf(kUnicastPath), 0u);
    EXPECT_EQ(peer.dataFrameCount(), 0u);
}

TEST_F(PkgTest, HttpBodiesCarryThePackageAsText) {
    join();
    pkg->sendBroadcastPkg("abc", 7, &receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.successes, 1);
    // The raw text is compared, so key order counts too. The package is JSON inside a JSON string,
    // hence the escaped quotes in kInner, and the excluded id is the sender's own session token.
    EXPECT_EQ(service.callsTo(kBroadcastPath).at(0).raw, std::string(R"({"body":")") + kInner + "\"," +
                                                             exclusion(kToken) + R"(,"session_token":")" + kToken +
                                                             "\"}");
    EXPECT_TRUE(logs.waitContains("PkgManager:The broadcast RPC was successful"));

    CountingReceipt unicast;
    pkg->sendUnicastPkg("abc", 7, "s2", &unicast);
    ASSERT_TRUE(unicast.waitOutcome());
    EXPECT_EQ(unicast.successes, 1);
    // A unicast names its target and carries no exclusion list.
    EXPECT_EQ(service.callsTo(kUnicastPath).at(0).raw, std::string(R"({"body":")") + kInner +
                                                           R"(","session_token":")" + kToken +
                                                           R"(","to_session_id":"s2"})");
    EXPECT_TRUE(logs.waitContains("PkgManager:The sendUnicastPkg RPC was successful"));
    // The token travels in the request body but must not appear in a log line.
    for (const std::string& line : logs.all()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
}

TEST_F(PkgTest, ARefusingReplyIsToldWithTheWholeReply) {
    join();
    struct Case {
        const char* path;
        uint32_t event;
        std::string reply;
        std::function<void(zuva::ReceiptListener*)> send;
        const char* line;
    };
    // A JSON reply with an error code and a text that is not JSON at all are both refusals, and
    // both must reach the receipt unchanged.
    const std::vector<Case> cases{
        {kBroadcastPath, PkgManager::kBroadcastEvent, R"({"errorcode":3,"errormsg":"full"})",
         [&](zuva::ReceiptListener* r) { pkg->sendBroadcastPkg("abc", 7, r); }, "PkgManager:The broadcast RPC failed"},
        {kUnicastPath, PkgManager::kUnicastEvent, "not json",
         [&](zuva::ReceiptListener* r) { pkg->sendUnicastPkg("abc", 7, "s2", r); },
         "PkgManager:The sendUnicastPkg RPC failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        service.reply(c.path, c.reply);
        // Joining may already have recorded checks, so only the increase caused by this send is
        // tested.
        const size_t checks = connect.checkHttpCalls().size();
        CountingReceipt outcome;
        c.send(&outcome);
        ASSERT_TRUE(outcome.waitOutcome());
        EXPECT_EQ(outcome.errorTexts(), std::vector<std::string>({c.reply}));
        ASSERT_EQ(connect.checkHttpCalls().size(), checks + 1);
        EXPECT_EQ(connect.checkHttpCalls().back(), std::make_pair(c.reply, std::string(kToken)));
        // The failure event is a request of its own and may arrive after the receipt was told,
        // hence the wait.
        ASSERT_TRUE(service.waitEvents(c.event, 1));
        const Json::Value failure = parseJson(service.events(c.event)[0]["msg"].asString());
        // The transfer itself worked, so the event holds the reply and no http_error; the failed
        // transfer in the next test has that member.
        EXPECT_FALSE(failure.isMember("http_error"));
        EXPECT_EQ(failure["reply_args"].asString(), c.reply);
        EXPECT_TRUE(logs.waitContains(std::string(c.line) + c.reply));
    }
}

TEST_F(PkgTest, AFailedTransferMovesTheServerOnAndIsNotRetried) {
    join();
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.2", "127.0.0.1"});
    zuva::NetManager::getInstance()->setHttpIp("127.0.0.2");
    pkg->sendUnicastPkg("abc", 7, "s2", &receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    ASSERT_EQ(receipt.errorTexts().size(), 1u);
    // The text has no separator between the code and "url:"; 0 is reported because no HTTP answer
    // came.
    EXPECT_EQ(receipt.errorTexts()[0],
              "code:0url:http://127.0.0.2:" + std::to_string(service.port()) + "/" + kUnicastPath);
    // The failure moves the current address to the next entry of the list, ready for later
    // requests.
    EXPECT_EQ(zuva::NetManager::getInstance()->getHttpIp(), "127.0.0.1");
    ASSERT_TRUE(service.waitEvents(PkgManager::kUnicastEvent, 1));
    const Json::Value failure = parseJson(service.events(PkgManager::kUnicastEvent)[0]["msg"].asString());
    EXPECT_TRUE(failure.isMember("http_error"));
    // The event repeats the request arguments with the session token masked.
    EXPECT_EQ(parseJson(failure["request_args"].asString())["session_token"].asString(), "***");
    EXPECT_TRUE(logs.waitContains("PkgManager:The sendUnicastPkg RPC failedcode:0url:"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(service.countOf(kUnicastPath), 0u);
    EXPECT_EQ(receipt.outcomes(), 1);
}

TEST_F(PkgTest, TcpBroadcastsCarryTheExclusionListOncePerToken) {
    connectSignal();
    join();
    // TCP bodies have no session_token member, unlike the HTTP ones. The two texts differ only in
    // the exclusion list.
    const std::string withList = std::string(R"({"body":")") + kInner + "\"," + exclusion(kToken) + "}";
    const std::string without = std::string(R"({"body":")") + kInner + "\"}";

    pkg->sendTcpBroadcastPkg("abc", 7, &receipt);
    EXPECT_EQ(receipt.successes, 1);
    Frame first = frame(0);
    // 0x55 is the letter 'U' in ASCII.
    EXPECT_EQ(first.type, 0x55);
    EXPECT_EQ(first.body, withList);

    // A null receipt is accepted. The list went out with the first frame for this token, so it is
    // left out here.
    pkg->sendTcpBroadcastPkg("abc", 7, nullptr);
    EXPECT_EQ(frame(1).body, without);

    // Clearing forgets that the list was sent, so the next broadcast carries it again although the
    // token is the same.
    pkg->clear();
    pkg->sendTcpBroadcastPkg("abc", 7, nullptr);
    EXPECT_EQ(frame(2).body, withList);

    // A new session token.
    connect.setSession(kSelfSession, "tok-2");
    // A changed token counts as not yet sent: this frame lists "tok-2" alone, and the one after it
    // has no list.
    pkg->sendTcpBroadcastPkg("abc", 7, nullptr);
    EXPECT_EQ(frame(3).body, std::string(R"({"body":")") + kInner + "\"," + exclusion("tok-2") + "}");
    pkg->sendTcpBroadcastPkg("abc", 7, nullptr);
    EXPECT_EQ(frame(4).body, without);
    // The tokens reach no log line.
    for (const std::string& line : logs.all()) EXPECT_EQ(line.find("tok-2"), std::string::npos) << line;
}

TEST_F(PkgTest, AnExclusionListThatDidNotLeaveTravelsWithTheNextBroadcast) {
    join();
    CountingReceipt refused;
    pkg->sendTcpBroadcastPkg("abc", 7, &refused);  // no transport yet
    // The refused send must not mark the list as delivered.
    EXPECT_EQ(refused.errors, 1);
    connectSignal();
    pkg->sendTcpBroadcastPkg("abc", 7, &receipt);
    EXPECT_EQ(receipt.successes, 1);
    // The first frame to reach the peer comes from the second send and still has the list.
    EXPECT_EQ(frame(0).body, std::string(R"({"body":")") + kInner + "\"," + exclusion(kToken) + "}");
}

TEST_F(PkgTest, TcpUnicastFrame) {
    connectSignal();
    join();
    pkg->sendTcpUnicastPkg("abc", 7, "s2", &receipt);
    EXPECT_EQ(receipt.successes, 1);
    const Frame unicast = frame(0);
    // 0x56 is the letter 'V' in ASCII, which sets a unicast apart from a broadcast.
    EXPECT_EQ(unicast.type, 0x56);
    EXPECT_EQ(unicast.body, std::string(R"({"body":")") + kInner + R"(","to_session_id":"s2"})");
}

TEST_F(PkgTest, WithoutATransportThePacketIsRefused) {
    // In the room but not connected, so the refusal can come only from the missing transport.
    join();
    CountingReceipt broadcast, unicast;
    pkg->sendTcpBroadcastPkg("abc", 7, &broadcast);
    pkg->sendTcpUnicastPkg("abc", 7, "s2", &unicast);
    EXPECT_EQ(broadcast.errors, 1);
    EXPECT_EQ(unicast.errors, 1);
    EXPECT_EQ(broadcast.outcomes() + unicast.outcomes(), 2);
}

TEST_F(PkgTest, PushedPackagesReachEveryListener) {
    RecordingPkgListener second;
    pkg->addListener(&second);
    // Registered twice on purpose: the count checked after the loop shows one delivery per
    // package, not two.
    pkg->addListener(&second);
    struct Case {
        std::string body;
        std::string message;
        long long type;
    };
    // A package that cannot be read is still delivered, with an empty message and type 0. Row
    // three keeps its message but loses the type, because "7" is a string and not a number; in row
    // four the body is an object where a string is expected.
    const std::vector<Case> cases{
        {std::string(R"({"body":")") + kInner + "\"}", "abc", 7},
        {R"({"other":1})", "", 0},
        {R"({"body":"{\"message\":\"m\",\"type\":\"7\"}"})", "m", 0},
        {R"({"body":{"message":"m","type":7}})", "", 0},
        {"not json", "", 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].body);
        // Delivery runs inside this call, so the count can be checked straight after it without a
        // wait.
        pkg->onSecretPkgReceive(zuva::PkgReceiveBean(cases[i].body));
        ASSERT_EQ(received.received().size(), i + 1);
        EXPECT_EQ(received.received()[i].getMessage(), cases[i].message);
        EXPECT_EQ(received.received()[i].getType(), cases[i].type);
    }
    EXPECT_EQ(second.received().size(), cases.size());
    // The local listener has to be taken out before the test body ends, as the manager lives on
    // until TearDown.
    pkg->removeListener(&second);
    pkg->onSecretPkgReceive(zuva::PkgReceiveBean("{}"));
    EXPECT_EQ(second.received().size(), cases.size());
    pkg->clearListener();
    pkg->onSecretPkgReceive(zuva::PkgReceiveBean("{}"));
    // Five cases plus the one sent after the removal make six; the package sent after
    // clearListener adds nothing.
    EXPECT_EQ(received.received().size(), cases.size() + 1);
}
