#pragma once

// The waits of the media bridge (ZvMediaWrapperPrivate); tests run them shorter.
struct ZvMediaWrapperTimings {
    // Longest wait for the result of one own publish.
    static constexpr int kPublishResultWaitMs = 15000;
    // Stopping a publish: one check of the SDK every 100 ms, at most 301 (about 30 s).
    static constexpr int kStopPollIntervalMs = 100;
    static constexpr int kStopPollLimit = 301;
    // Stopping a preview: one check every 50 ms, bounded like the publish stop.
    static constexpr int kCameraStopPollIntervalMs = 50;
    static constexpr int kCameraStopPollLimit = 601;
    // How often start-up looks whether the engine is up, to set the default speaker.
    static constexpr int kEngineCheckIntervalMs = 100;
    static_assert(kPublishResultWaitMs == 15000, "a publish result is awaited 15 s");
    static_assert(kStopPollIntervalMs == 100 && kStopPollLimit == 301, "a publish stop is polled 301 x 100 ms");
    static_assert(kCameraStopPollIntervalMs == 50 && kCameraStopPollLimit == 601,
                  "a preview stop is polled 601 x 50 ms");
    static_assert(kEngineCheckIntervalMs == 100, "start-up looks for the engine every 100 ms");

    int publishResultWaitMs = kPublishResultWaitMs;
    int stopPollIntervalMs = kStopPollIntervalMs;
    int stopPollLimit = kStopPollLimit;
    int cameraStopPollIntervalMs = kCameraStopPollIntervalMs;
    int cameraStopPollLimit = kCameraStopPollLimit;
    int engineCheckIntervalMs = kEngineCheckIntervalMs;
};
