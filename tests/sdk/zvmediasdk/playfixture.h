#pragma once

// Plays through the media SDK facade of streams that another member ("bob") announces in the room:
// the streams are published by workers of the test's own on the same engine and relays.

#include <memory>
#include <string>
#include <vector>

#include "mediasdkfixture.h"
#include "private/zvpublishthread.h"
#include "recordingmediacallback.h"

namespace zvtest {

class MediaSdkPlayTest : public MediaSdkTest {
protected:
    static constexpr const char* kRoom = "room-play";

    void SetUp() override;
    void TearDown() override;

    // Publishes a stream with these ids on a worker of the test's and has bob announce it; its id.
    std::string bobPublishes(unsigned aid, unsigned vid);
    // Plays the announced stream and waits for the result.
    void play(const std::string& id);
    static std::string idOf(unsigned aid, unsigned vid) { return std::to_string(aid) + "_" + std::to_string(vid); }

    std::unique_ptr<SessionPeer> bob;
    RecordingMediaCallback publisherReceiver;
    std::vector<std::unique_ptr<zuva::ZvPublishThread>> publishers;
};

}  // namespace zvtest
