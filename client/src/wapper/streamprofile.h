#pragma once

#include <QString>

#include "zvmediaprofile.h"

// The publish settings of the face camera, the main (document) camera and the teacher's extra video
// stream, each read from its own group of the options store so the three can be tuned apart.
class StreamProfile {
public:
    static constexpr const char* kVideoGroup = "video";
    static constexpr const char* kFaceGroup = "video_1";
    static constexpr const char* kMainGroup = "video_2";

    // Content types announced with a stream.
    static constexpr int kContentExtraVideo = 1;
    static constexpr int kContentFaceCamera = 2;
    static constexpr int kContentMainCamera = 3;

    // Frames fed by the client, video only, live.
    static zuva::ZvMediaProfile getVideoProfile();
    // The camera with audio and video.
    static zuva::ZvMediaProfile getFaceProfile();
    static zuva::ZvMediaProfile getMainProfile();

private:
    // The SDK's defaults overwritten by the group's sizes, rates and encoder level, with the log-in's
    // account as user id.
    static zuva::ZvMediaProfile fromGroup(const QString& group);
    static zuva::ZvMediaProfile cameraProfile(const QString& group, int contentType);
};
