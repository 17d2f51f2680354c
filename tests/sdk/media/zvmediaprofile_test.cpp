/*
 * Fixes the observable rules of the media profile: its defaults, the presets behind each video
 * size, the limits in the setters, and the setters that change or ignore other values. Most checks
 * flatten eight numbers into one text through shape() and compare it whole, so an unexpected side
 * effect on a neighbouring value fails too. Setter order matters in several tests, because the
 * custom-size flag and the live flag affect only the calls that come after them.
 */
#include "zvmediaprofile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuva;

namespace {

// Size, frame rate and the five bit rates as one text, "640x360@15 600/900/600/900/450".
std::string shape(const ZvMediaProfile& p) {
    // The bit rates stand in the order start, maximum, average, target, minimum, and the expected
    // texts rely on it.
    return std::to_string(p.videoWidth()) + "x" + std::to_string(p.videoHeight()) + "@" + std::to_string(p.fps()) +
           " " + std::to_string(p.startBitrate()) + "/" + std::to_string(p.maxBitrate()) + "/" +
           std::to_string(p.avgBitrate()) + "/" + std::to_string(p.targetBitrate()) + "/" +
           std::to_string(p.minBitrate());
}

}  // namespace

TEST(ZvMediaProfileTest, TheDefaultIsAValid360pAudioVideoProfile) {
    const ZvMediaProfile p;
    // Not the result of applying size 20: that preset gives 10 frames per second and an average of
    // 675, while a new profile has 15 and 600.
    EXPECT_EQ(shape(p), "640x360@15 600/900/600/900/450");
    EXPECT_EQ(p.videoSize(), 20);
    EXPECT_TRUE(p.isCustomSize());
    EXPECT_EQ(p.mediaType(), 3);
    EXPECT_EQ(p.contentType(), 2);
    EXPECT_EQ(p.videoDataType(), 2);
    EXPECT_EQ(p.videoDataSource(), 0);
    EXPECT_EQ(p.audioCodec(), 2);
    EXPECT_EQ(p.audioCodecMode(), 15);
    EXPECT_EQ(p.encodeLevel(), 3);
    EXPECT_EQ(p.h264CodecType(), 1);
    EXPECT_TRUE(p.isValid());
    EXPECT_FALSE(p.customMediaType() || p.isLive() || p.isDeinterlaced() || p.captrueSound() || p.videoHide());
    EXPECT_EQ(p.cameraInfo().deviceIndex(), -1);
    EXPECT_EQ(p.winId(), nullptr);
    EXPECT_EQ(p.aid() + p.vid() + p.localeAid() + p.localeVid(), 0u);
    // The joined text is empty only when all three strings are.
    EXPECT_EQ(p.roomId() + p.userId() + p.extendJson(), "");
}

TEST(ZvMediaProfileTest, PresetsApplyWhateverCustomSizeSays) {
    struct Case {
        int size;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, "160x90@5 75/150/110/150/70"},
        {1, "160x90@10 75/150/110/150/70"},
        {10, "320x180@10 200/300/225/300/150"},
        {11, "320x180@15 200/300/225/300/150"},
        {20, "640x360@10 600/900/675/900/450"},
        {21, "640x360@15 600/900/675/900/450"},
        {30, "1280x720@15 900/1200/900/1200/600"},
        {31, "1280x720@30 1000/1500/1200/1500/900"},
        {40, "1920x1080@30 2000/3000/2250/2500/1500"},
        {41, "1920x1080@60 4000/6000/4500/5000/3000"},
    };
    for (const Case& c : cases) {
        // Both flag values must give the same text, since a preset writes its numbers without
        // passing the custom-size check that guards the single setters.
        for (bool custom : {true, false}) {
            ZvMediaProfile p;
            p.setCustomSize(custom);
            p.setVideoSize(static_cast<VideoSize>(c.size));
            EXPECT_EQ(shape(p), c.expected) << c.size << (custom ? " custom" : "");
            EXPECT_EQ(p.videoSize(), c.size);
        }
    }
}

TEST(ZvMediaProfileTest, WithoutCustomSizeTheSizeRateAndBitRateSettersDoNothing) {
    ZvMediaProfile p;
    // Only the single setters are shut off; setVideoSize still applies its preset, so the eight
    // calls after it must leave 1920x1080@60 untouched.
    p.setCustomSize(false);
    p.setVideoSize(VideoSize_1080P_High);
    p.setFps(30);
    p.setVideoWidth(800);
    p.setVideoHeight(600);
    p.setStartBitrate(1);
    p.setMaxBitrate(2);
    p.setAvgBitrate(3);
    p.setTargetBitrate(4);
    p.setMinBitrate(5);
    EXPECT_EQ(shape(p), "1920x1080@60 4000/6000/4500/5000/3000");
    // The flag acts on later calls only. The 800x600 ignored above is not remembered, so the size
    // stays 1920x1080 while the repeated setters now take effect.
    p.setCustomSize(true);
    p.setFps(30);
    // Five different values show that each setter writes its own field. A start of 1 below a
    // minimum of 5 also shows that the rates are not checked against each other.
    p.setStartBitrate(1);
    p.setMaxBitrate(2);
    p.setAvgBitrate(3);
    p.setTargetBitrate(4);
    p.setMinBitrate(5);
    EXPECT_EQ(shape(p), "1920x1080@30 1/2/3/4/5");
}

TEST(ZvMediaProfileTest, AnUnknownVideoSizeIsStoredOnly) {
    ZvMediaProfile p;
    // No preset belongs to 7, so the number reads back while size, frame rate and bit rates keep
    // their defaults.
    p.setVideoSize(static_cast<VideoSize>(7));
    EXPECT_EQ(p.videoSize(), 7);
    EXPECT_EQ(shape(p), "640x360@15 600/900/600/900/450");
}

TEST(ZvMediaProfileTest, SizeAndRateSettersClamp) {
    struct Case {
        const char* what;
        void (ZvMediaProfile::*set)(int);
        int (ZvMediaProfile::*get)() const;
        int given;
        int stored;
    };
    // Too large a value falls to the maximum (width 4000 gives 1920), but a negative one falls
    // back to the default (-5 gives 640), not to zero. Zero itself is stored as given, which is
    // how a profile can become invalid.
    const std::vector<Case> cases = {
        {"width", &ZvMediaProfile::setVideoWidth, &ZvMediaProfile::videoWidth, 4000, 1920},
        {"width", &ZvMediaProfile::setVideoWidth, &ZvMediaProfile::videoWidth, 1920, 1920},
        {"width", &ZvMediaProfile::setVideoWidth, &ZvMediaProfile::videoWidth, -5, 640},
        {"width", &ZvMediaProfile::setVideoWidth, &ZvMediaProfile::videoWidth, 0, 0},
        {"height", &ZvMediaProfile::setVideoHeight, &ZvMediaProfile::videoHeight, 1081, 1080},
        {"height", &ZvMediaProfile::setVideoHeight, &ZvMediaProfile::videoHeight, -1, 360},
        {"height", &ZvMediaProfile::setVideoHeight, &ZvMediaProfile::videoHeight, 720, 720},
        {"fps", &ZvMediaProfile::setFps, &ZvMediaProfile::fps, 61, 60},
        {"fps", &ZvMediaProfile::setFps, &ZvMediaProfile::fps, -1, 15},
        {"fps", &ZvMediaProfile::setFps, &ZvMediaProfile::fps, 25, 25},
    };
    for (const Case& c : cases) {
        // A new profile has the custom-size flag on, without which these setters would be ignored.
        ZvMediaProfile p;
        (p.*c.set)(c.given);
        EXPECT_EQ((p.*c.get)(), c.stored) << c.what << " " << c.given;
    }
}

TEST(ZvMediaProfileTest, ValidNeedsPositiveRateMaximumBitRateWidthAndHeight) {
    // Zeroes one value per profile, so each of the four is shown to be enough on its own to make
    // the profile invalid.
    for (void (ZvMediaProfile::*set)(int) : {&ZvMediaProfile::setVideoWidth, &ZvMediaProfile::setVideoHeight,
                                             &ZvMediaProfile::setFps, &ZvMediaProfile::setMaxBitrate}) {
        ZvMediaProfile p;
        (p.*set)(0);
        EXPECT_FALSE(p.isValid());
    }
    ZvMediaProfile p;
    p.setMinBitrate(0);
    p.setStartBitrate(0);
    EXPECT_TRUE(p.isValid());
}

TEST(ZvMediaProfileTest, AudioCodecAndModeFollowEachOther) {
    // Each pair is a codec and its mode. Setting either one overwrites the other, so both
    // directions are checked on separate profiles.
    const int pairs[][2] = {{1, 24}, {2, 15}, {3, 13}, {4, 17}, {5, 16}};
    for (const auto& pair : pairs) {
        ZvMediaProfile byCodec;
        byCodec.setAudioCodec(static_cast<AudioCodec>(pair[0]));
        EXPECT_EQ(byCodec.audioCodecMode(), pair[1]) << pair[0];
        ZvMediaProfile byMode;
        byMode.setAudioCodecMode(pair[1]);
        EXPECT_EQ(byMode.audioCodec(), pair[0]) << pair[1];
    }
    ZvMediaProfile p;
    // Codec 4 first brings mode 17. Mode 14 then replaces 17 but leaves the codec at 4, so the two
    // may disagree after a value that has no partner.
    p.setAudioCodec(AudioCodec_4);
    p.setAudioCodecMode(14);  // no codec of its own
    EXPECT_EQ(p.audioCodecMode(), 14);
    EXPECT_EQ(p.audioCodec(), 4);
    p.setAudioCodec(static_cast<AudioCodec>(9));  // no mode of its own
    EXPECT_EQ(p.audioCodec(), 9);
    EXPECT_EQ(p.audioCodecMode(), 14);
}

TEST(ZvMediaProfileTest, ALiveProfileTakesTheDefaultH264TypeOnlyWhenLiveComesFirst) {
    // With live already on, the setter stores 1 in place of the 3 it is given.
    ZvMediaProfile liveFirst;
    liveFirst.setIsLive(true);
    liveFirst.setH264CodecType(static_cast<H264CodecType>(3));
    EXPECT_EQ(liveFirst.h264CodecType(), 1);
    ZvMediaProfile typeFirst;
    typeFirst.setH264CodecType(static_cast<H264CodecType>(3));
    // Turning live on does not revisit a type stored earlier, so the 3 survives.
    typeFirst.setIsLive(true);
    EXPECT_EQ(typeFirst.h264CodecType(), 3);
}

TEST(ZvMediaProfileTest, MediaIdsJoinTheIdsWithAnUnderscore) {
    ZvMediaProfile p;
    p.setLocaleAid(12);
    p.setLocaleVid(34);
    // A zero id is still printed, giving "0_7" and not an empty part.
    p.setAid(0);
    p.setVid(7);
    EXPECT_EQ(p.getMediaId(), "12_34");
    EXPECT_EQ(p.getRemoteMediaId(), "0_7");
    // The largest 32-bit unsigned value; formatting it as a signed number would print -1.
    p.setLocaleAid(4294967295u);
    EXPECT_EQ(p.getMediaId(), "4294967295_34");
}

TEST(ZvMediaProfileTest, CopiesAreDeep) {
    ZvDeviceInfo camera;
    camera.setDeviceName("Cam");
    camera.setDeviceType(ZvDeviceInfo::Device_Camera);
    camera.setDeviceIndex(1);
    int window = 0;
    // The values set here differ from the defaults, so a field forgotten by the copy constructor
    // or the assignment shows up below.
    ZvMediaProfile original;
    original.setCameraInfo(camera);
    original.setRoomId("room");
    original.setUserId("user");
    original.setExtendJson("{\"a\":1}");
    original.setWinId(&window);
    original.setVideoSize(VideoSize_720P_High);
    original.setIsLive(true);
    original.setCaptrueSound(true);
    original.setVideoHide(true);
    original.setMediaType(MediaType_Audio);
    original.setContentType(static_cast<ContentType>(5));

    ZvMediaProfile copy(original);
    ZvMediaProfile assigned;
    assigned = original;
    // Room, camera and size change after both copies were taken; a copy that shared storage with
    // the original would show the new values.
    original.setRoomId("changed");
    ZvDeviceInfo other;
    other.setDeviceName("Other");
    original.setCameraInfo(other);
    original.setVideoSize(VideoSize_90P_Low);

    for (const ZvMediaProfile* p : {&copy, &assigned}) {
        EXPECT_EQ(p->cameraInfo().deviceName(), "Cam");
        EXPECT_EQ(p->cameraInfo().deviceIndex(), 1);
        EXPECT_EQ(p->roomId(), "room");
        EXPECT_EQ(p->userId(), "user");
        EXPECT_EQ(p->extendJson(), "{\"a\":1}");
        // The window handle is the exception to the deep copy: the same address is expected, not a
        // duplicate of what it points to.
        EXPECT_EQ(p->winId(), &window);
        EXPECT_EQ(shape(*p), "1280x720@30 1000/1500/1200/1500/900");
        EXPECT_TRUE(p->isLive() && p->captrueSound() && p->videoHide());
        EXPECT_EQ(p->mediaType(), 1);
        EXPECT_EQ(p->contentType(), 5);
    }
    // Self-assignment must keep the contents; an assignment that freed its own data before copying
    // would lose the room id.
    assigned = assigned;
    EXPECT_EQ(assigned.roomId(), "room");
}
