#pragma once

namespace zuva {

// The waits of the stream workers' set-up, reconnects, checks and controls, in milliseconds. The
// workers use the defaults; tests may shorten them per worker (setTimingsForTest).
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
    // The camera preview's poll of its stop flag.
    static constexpr int kPreviewPollMs = 50;
    // Longest sleep between two looks at the stop flag during any of the waits above.
    static constexpr int kStopCheckMs = 100;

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
    int previewPollMs = kPreviewPollMs;
};

}  // namespace zuva
