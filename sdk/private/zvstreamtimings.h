#pragma once

namespace zuva {

// The waits of the stream workers' set-up, reconnects, checks and controls, in milliseconds. The
// workers get them at construction (the media SDK hands on its own); tests run them shorter.
struct ZvStreamTimings {
    // Poll of the media helper's publishing permission.
    static constexpr int kPermissionPollMs = 20;
    // A publish with an unusable profile reports after this.
    static constexpr int kInvalidProfileDelayMs = 100;
    // Poll of an empty server list at set-up, and how many polls before giving up.
    static constexpr int kListPollMs = 100;
    static constexpr int kListPolls = 30;
    // Gap between two servers at set-up and between two reconnect attempts.
    static constexpr int kSetUpAttemptGapMs = 500;
    static constexpr int kReconnectAttemptGapMs = 1000;
    // Poll of a server re-fetch under way and of the network mark during a reconnect.
    static constexpr int kReconnectPollMs = 100;
    // Between stopping the old camera and starting the new one.
    static constexpr int kCameraChangeGapMs = 500;
    // The play's frame checks: dead play, departed publisher.
    static constexpr int kPlayCheckMs = 2000;
    static constexpr int kPublisherCheckMs = 3000;

    static_assert(kPermissionPollMs == 20 && kInvalidProfileDelayMs == 100 && kListPollMs == 100 && kListPolls == 30,
                  "set-up polls: permission 20 ms, an unusable profile 100 ms, an empty list 30 x 100 ms");
    static_assert(kSetUpAttemptGapMs == 500 && kReconnectAttemptGapMs == 1000 && kReconnectPollMs == 100,
                  "attempt gaps: 0.5 s between servers, 1 s between reconnects, polled each 100 ms");
    static_assert(kCameraChangeGapMs == 500 && kPlayCheckMs == 2000 && kPublisherCheckMs == 3000,
                  "camera change 0.5 s, play checks 2 s and 3 s");

    int permissionPollMs = kPermissionPollMs;
    int invalidProfileDelayMs = kInvalidProfileDelayMs;
    int listPollMs = kListPollMs;
    int listPolls = kListPolls;
    int setUpAttemptGapMs = kSetUpAttemptGapMs;
    int reconnectAttemptGapMs = kReconnectAttemptGapMs;
    int reconnectPollMs = kReconnectPollMs;
    int cameraChangeGapMs = kCameraChangeGapMs;
    int playCheckMs = kPlayCheckMs;
    int publisherCheckMs = kPublisherCheckMs;
};

}  // namespace zuva
