// A stream published through the stream manager to the local signalling server, seen by a second
// member of the room whose pushes are handed to that member's managers as the dispatcher does.

#include <memory>

#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/statusdeletebean.h"
#include "Sdk/v3/entity/api/statusupdatebean.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/manager/statusmanager.h"
#include "Sdk/v3/manager/streammanager.h"
#include "localserverfixture.h"
#include "roomfixture.h"

namespace zvtest {
namespace {

// Both members join this room, and each published text carries it as room_sdk_id. The media id
// test repeats the name in its raw JSON, so a change here must be made there too.
constexpr const char* kRoom = "room-e2e";

// The fixed aid 7 and vid 9 give the stream id "7_9", so texts of different widths still name one
// stream. That is how a text with width 640 updates the stream published with width 320.
std::string streamText(const std::string& sessionId, int width) {
    Json::Value info(Json::objectValue);
    info["aid"] = 7;
    info["vid"] = 9;
    info["width"] = width;
    Json::Value root(Json::objectValue);
    root["room_sdk_id"] = kRoom;
    root["session_id"] = sessionId;
    root["session_extend"] = "{}";
    root["user_extend"] = memberProfile("ua", "Alice");
    // stream_info goes in as JSON text inside a string, not as a nested object; user_extend and
    // session_extend are strings as well.
    root["stream_info"] = zuva::json::write(info);
    return zuva::json::write(root);
}

// Turns each callback into one line of text in a journal that tests can wait on. The width is part
// of the line because it is the one thing an update changes here.
class StreamEvents : public zuva::StreamListener {
public:
    void onStreamCreated(const zuva::Stream& s) override { add("created:" + describe(s)); }
    void onStreamDestroyed(const zuva::Stream& s) override { add("destroyed:" + describe(s)); }
    void onStreamChanged(const zuva::Stream& s) override { add("changed:" + describe(s)); }
    // The server picks the ids, so just their number is recorded, for example "ids:20".
    void onMediaIds(const std::list<unsigned int>& ids) override { add("ids:" + std::to_string(ids.size())); }

    std::vector<std::string> all() const { return journal.all(); }
    bool waitCount(size_t n) const { return journal.waitSize(n); }

private:
    static std::string describe(const zuva::Stream& s) {
        return s.getStreamId() + "@" + s.getStatus_id() + ":" + s.userNickName() + ":" +
               std::to_string(s.getVideoWidth());
    }
    void add(const std::string& event) { journal.add(event); }
    Journal journal;
};

// Holds both ends in one process: `published` sends with Alice's session, while `statuses` and
// `seen` act for Bob and hear of a push when deliverToBob hands it to them.
class StreamLocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        server = startServer(LocalServerOptions(), error);
        ASSERT_TRUE(server) << error;
        const SessionPeer::Ports ports = portsOf(*server);
        alice = SessionPeer::connect(SignalPeer::Transport::Tcp, ports, "ua", error);
        ASSERT_TRUE(alice) << error;
        bob = SessionPeer::connect(SignalPeer::Transport::Tcp, ports, "ub", error);
        ASSERT_TRUE(bob) << error;
        // The default of -1 makes a reply without an errorcode fail the check instead of passing
        // as 0.
        ASSERT_EQ(zuva::json::getInt(alice->join(kRoom, memberProfile("ua", "Alice")), "errorcode", -1), 0);
        ASSERT_EQ(zuva::json::getInt(bob->join(kRoom, memberProfile("ub", "Bob")), "errorcode", -1), 0);

        const int port = server->httpPort();
        // The port is captured by value, because the lambda is kept after SetUp has returned.
        selectLoopbackHttpServer([port] { return port; });
        // Alice's managers publish; Bob's (the room-state manager and `seen`) follow the pushes.
        connect.setSession(alice->sessionId(), alice->token());
        // With Alice already known to the user manager, `seen` can announce her stream without
        // waiting for a member lookup, and the nickname in the events comes from this record.
        zuva::User owner;
        owner.setSession_id(alice->sessionId());
        owner.setUser_extend(memberProfile("ua", "Alice"));
        users.addMember(owner);
        zuva::ZuvaSDKManager::connectManager = &connect;
        // Stream managers register with the user manager for as long as they live, so this pointer
        // is set before the first one is built.
        zuva::ZuvaSDKManager::userManager = &users;
        statuses = std::make_unique<zuva::StatusManager>();
        zuva::ZuvaSDKManager::statusManager = statuses.get();
        zuva::ZuvaSDKManager::secretStatusManagerListener = statuses.get();
        published = std::make_unique<zuva::StreamManager>();
        seen = std::make_unique<zuva::StreamManager>();
        // `seen` alone is registered as the stream listener; changes passed on by the status
        // manager therefore reach bobEvents and not aliceEvents.
        zuva::ZuvaSDKManager::secretStreamManagerListener = seen.get();
        seen->addListener(&bobEvents);
        published->addListener(&aliceEvents);
    }

    // Runs even when an assertion in SetUp has failed, so any of the pointers may still be null.
    // The managers go first, while the objects behind the static pointers are still alive.
    void TearDown() override {
        published.reset();
        seen.reset();
        statuses.reset();
        zuva::ZuvaSDKManager::connectManager = nullptr;
        zuva::ZuvaSDKManager::userManager = nullptr;
        zuva::ZuvaSDKManager::statusManager = nullptr;
        zuva::ZuvaSDKManager::secretStatusManagerListener = nullptr;
        zuva::ZuvaSDKManager::secretStreamManagerListener = nullptr;
        zuva::Url::getInstance()->setServerStateSource(nullptr);
        alice.reset();
        bob.reset();
        if (server) server->stop();
    }

    // Waits for Bob's next push of the type not handed on yet and hands it on as the dispatcher does.
    ReceivedPacket deliverToBob(char type) {
        ReceivedPacket packet;
        // The count starts at 0 and is raised after reading: the first call for a type takes its
        // first packet, the next call skips one and takes the second.
        const size_t earlier = delivered[type]++;
        // A function that returns a value cannot use ASSERT_TRUE, so after a timeout the code goes
        // on with an empty packet. The lambda runs on failure and lists what Bob did receive.
        EXPECT_TRUE(bob->link().waitForType(static_cast<uint8_t>(type), 5000ms, &packet, earlier)) << [&] {
            std::string seenTypes;
            for (const ReceivedPacket& p : bob->link().packets())
                seenTypes += std::string(1, char(p.type)) + p.body + "\n";
            return seenTypes;
        }();
        const std::string tag = zuva::json::getString(packet.json, "tag");
        // Type 'i' carries an added status, 'p' a deleted one and 'q' a changed one. The status
        // manager gets each of them first.
        if (type == 'i') {
            statuses->onSecretStatusAdd(zuva::StatusAddBean(packet.body));
            const zuva::StatusAddBean bean(packet.body);
            if (tag == "stream")
                seen->onSecretStreamCreate(zuva::StreamBean(bean.status_extend, bean.session_id, bean.status_id));
        } else if (type == 'p') {
            // A deletion names the status by its id, so the stream bean has no text or session and
            // `seen` must find the stream by status id.
            statuses->onSecretStatusDelete(zuva::StatusDeleteBean(packet.body));
            if (tag == "stream")
                seen->onSecretStreamDestory(zuva::StreamBean("", "", zuva::StatusDeleteBean(packet.body).status_id));
        } else if (type == 'q') {
            // `seen` is not called here: the status manager itself passes a changed stream on to
            // the registered stream listener.
            statuses->onSecretStatusChanged(zuva::StatusUpdateBean(packet.body));
        }
        return packet;
    }
    std::map<char, size_t> delivered;  // Bob's pushes handed on so far, per type

    std::unique_ptr<LocalServer> server;
    std::unique_ptr<SessionPeer> alice;
    std::unique_ptr<SessionPeer> bob;
    FakeConnect connect;
    FakeUsers users;
    // The listeners are declared before the managers that hold their addresses, so they are also
    // destroyed after them.
    StreamEvents bobEvents;
    StreamEvents aliceEvents;
    std::unique_ptr<zuva::StatusManager> statuses;
    std::unique_ptr<zuva::StreamManager> published;
    std::unique_ptr<zuva::StreamManager> seen;
};

TEST_F(StreamLocalServerTest, PublishedStreamIsSeenChangedAndWithdrawnByTheOtherMember) {
    const std::string text = streamText(alice->sessionId(), 320);
    RecordingReceipt publish;
    published->sendStream(text, &publish);
    ASSERT_TRUE(publish.waitOutcomes(1));
    ASSERT_EQ(publish.successes(), 1) << publish.lastText();

    const ReceivedPacket added = deliverToBob('i');
    EXPECT_EQ(zuva::json::getString(added.json, "tag"), "stream");
    EXPECT_EQ(zuva::json::getString(added.json, "status_extend"), text);
    EXPECT_EQ(zuva::json::getString(added.json, "session_id"), alice->sessionId());
    // The server chooses the status id, so the expected events are built from the pushed value.
    const std::string statusId = zuva::json::getString(added.json, "status_id");
    ASSERT_FALSE(statusId.empty());
    ASSERT_TRUE(bobEvents.waitCount(1));
    EXPECT_EQ(bobEvents.all()[0], "created:7_9@" + statusId + ":Alice:320");
    EXPECT_EQ(statuses->getStatusArr("stream").size(), 1u);

    RecordingReceipt update;
    published->updateStream(streamText(alice->sessionId(), 640), &update);
    ASSERT_TRUE(update.waitOutcomes(1));
    ASSERT_EQ(update.successes(), 1);
    deliverToBob('q');
    ASSERT_TRUE(bobEvents.waitCount(2));
    EXPECT_EQ(bobEvents.all()[1], "changed:7_9@" + statusId + ":Alice:640");

    RecordingReceipt stop;
    // The old text with width 320 still stops the stream, since the stored status id is found
    // through "7_9" and not through the whole text.
    published->stopStream(text, &stop);
    ASSERT_TRUE(stop.waitOutcomes(1));
    ASSERT_EQ(stop.successes(), 1);
    deliverToBob('p');
    ASSERT_TRUE(bobEvents.waitCount(3));
    // The deletion push holds no width; 640 comes from the stored stream and shows that the update
    // replaced the first version.
    EXPECT_EQ(bobEvents.all()[2], "destroyed:7_9@" + statusId + ":Alice:640");
    EXPECT_TRUE(statuses->getStatusArr("stream").empty());
    EXPECT_TRUE(seen->getStreamArr().empty());
    EXPECT_TRUE(aliceEvents.all().empty());  // the server does not push a member's own statuses back
}

TEST_F(StreamLocalServerTest, StopOfAStatusTheServerNoLongerHoldsFails) {
    const std::string text = streamText(alice->sessionId(), 320);
    RecordingReceipt publish;
    published->sendStream(text, &publish);
    ASSERT_TRUE(publish.waitOutcomes(1));
    ASSERT_EQ(publish.successes(), 1);
    const std::string statusId = zuva::json::getString(deliverToBob('i').json, "status_id");

    // Removed behind the manager's back: the server refuses the stop.
    Json::Value removal(Json::objectValue);
    removal["status_id"] = statusId;
    // Calling the server directly leaves the manager's stored status id in place, so the stop
    // below really sends a request instead of failing locally.
    ASSERT_EQ(zuva::json::getInt(alice->call("room/status/delete.do", removal), "errorcode", -1), 0);
    RecordingReceipt stop;
    published->stopStream(text, &stop);
    ASSERT_TRUE(stop.waitOutcomes(1));
    EXPECT_EQ(stop.errors(), 1);
    // With a default of 0, text that holds no errorcode fails this check, so the error must carry
    // a reply from the server.
    EXPECT_NE(zuva::json::getInt(parseJson(stop.lastText()), "errorcode", 0), 0) << stop.lastText();
}

TEST_F(StreamLocalServerTest, MediaIdsComeFromTheServer) {
    // The number of ids asked for, 20, must come back as the number of ids told.
    published->getMediaIs(R"({"room_id":"room-e2e","user_id":"ua","role":2,"app_key":"k"})", 20);
    ASSERT_TRUE(aliceEvents.waitCount(1));
    EXPECT_EQ(aliceEvents.all()[0], "ids:20");
}

}  // namespace
}  // namespace zvtest
