/*
 * Puts alice and bob into one room, lets bob announce streams and plays them through alice's SDK.
 * Set-up joins both and hands the relays to the helper. bobPublishes() then brings up a worker,
 * announces its stream and returns once the listener has heard of it, which play() relies on.
 * Tear-down shuts the SDK down before it stops the workers.
 */
#include "playfixture.h"

namespace zvtest {

void MediaSdkPlayTest::SetUp() {
    MediaSdkTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(joinRoom("alice", kRoom));
    bob = member("bob", kRoom);
    ASSERT_TRUE(bob);
    helper->setPublishServerList(relays());
    helper->setPlayServerList(relays());
}

void MediaSdkPlayTest::TearDown() {
    // GoogleTest runs the tear-down after a failed set-up too, when d may not be there yet.
    if (d) d->shutDown();
    for (auto& publisher : publishers) publisher->stopAndWait();
    publishers.clear();
    bob.reset();
    MediaSdkTest::TearDown();
}

std::string MediaSdkPlayTest::bobPublishes(unsigned aid, unsigned vid) {
    zuva::ZvMediaProfile profile = cameraProfile();
    profile.setLocaleAid(aid);
    profile.setLocaleVid(vid);
    auto publisher = std::make_unique<zuva::ZvPublishThread>();
    publisher->setMediaCallback(&publisherReceiver);
    publisher->startPublish(profile);
    const std::string id = idOf(aid, vid);
    EXPECT_TRUE(publisherReceiver.waitContains("mediaSuccess(" + id + ")", mediaLimit())) << publisherReceiver.text();
    announce(*bob, publisher->streamJson());
    // Kept by the fixture, so the stream goes on after this call until the tear-down stops it.
    publishers.push_back(std::move(publisher));
    EXPECT_TRUE(listener.waitContains("onStreamCreate(" + id + ")", mediaLimit())) << listener.text();
    return id;
}

void MediaSdkPlayTest::play(const std::string& id) {
    sdk->startPlay(id, zuva::ZvMediaProfile());
    EXPECT_TRUE(listener.waitContains("onStreamResult(" + id + ",1,,0)", mediaLimit())) << listener.text();
}

}  // namespace zvtest
