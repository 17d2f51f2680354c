/*
 * Builds the SDK's publish profiles in two steps: fromGroup fills in what the options group and
 * the log-in supply, then the caller adds content type, source, media type, codec and live flag.
 * Both cameras share cameraProfile and differ only in group and content type. Each call asks the
 * options store and the log-in again, so a profile holds the values of the moment it was built.
 */
#include "wapper/streamprofile.h"

#include "common/moption.h"
#include "login/zvsdklogininfo.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kH264CodecType = 1;

// A value that does not convert to a number becomes 0, and that 0 is handed to the setter like any
// other.
int intOption(MOption* options, const char* key, const QString& group) { return options->option(key, group).toInt(); }

}  // namespace

zuva::ZvMediaProfile StreamProfile::fromGroup(const QString& group) {
    MOption* options = MOption::instance();
    zuva::ZvMediaProfile profile;
    // Read in this order; the setters clamp sizes and rates, bit rates and level stay as stored.
    profile.setEncodeLevel(static_cast<zuva::EncodeLevel>(intOption(options, "cpu", group)));
    profile.setVideoWidth(intOption(options, "width", group));
    profile.setVideoHeight(intOption(options, "height", group));
    profile.setMaxBitrate(intOption(options, "maxbitrate", group));
    profile.setMinBitrate(intOption(options, "minbitrate", group));
    profile.setTargetBitrate(intOption(options, "targetbitrate", group));
    profile.setStartBitrate(intOption(options, "startbitrate", group));
    profile.setFps(intOption(options, "maxframerate", group));
    // Computed from the profile, so both bit rates must be set before this line: 900 and 300 give
    // 600.
    profile.setAvgBitrate((profile.maxBitrate() + profile.minBitrate()) / 2);
    const ZvSdkLoginInfo* login = ZvSignalWrapper::instance()->getLoginInfo();
    // Without log-in information the user id is an empty text, and the profile is still returned.
    profile.setUserId(login ? login->userId().toStdString() : std::string());
    return profile;
}

zuva::ZvMediaProfile StreamProfile::cameraProfile(const QString& group, int contentType) {
    // The setters below touch only fields that fromGroup leaves alone, so the group's values
    // survive.
    zuva::ZvMediaProfile profile = fromGroup(group);
    profile.setContentType(static_cast<zuva::ContentType>(contentType));
    profile.setVideoDataSource(zuva::VideoDataSource_Camera);
    profile.setMediaType(zuva::MediaType_AudioVideo);
    profile.setH264CodecType(static_cast<zuva::H264CodecType>(kH264CodecType));
    profile.setIsLive(false);
    return profile;
}

zuva::ZvMediaProfile StreamProfile::getVideoProfile() {
    zuva::ZvMediaProfile profile = fromGroup(kVideoGroup);
    profile.setContentType(static_cast<zuva::ContentType>(kContentExtraVideo));
    profile.setVideoDataSource(zuva::VideoDataSource_External);
    profile.setMediaType(zuva::MediaType_Video);
    profile.setH264CodecType(static_cast<zuva::H264CodecType>(kH264CodecType));
    profile.setIsLive(true);
    return profile;
}

zuva::ZvMediaProfile StreamProfile::getFaceProfile() { return cameraProfile(kFaceGroup, kContentFaceCamera); }

zuva::ZvMediaProfile StreamProfile::getMainProfile() { return cameraProfile(kMainGroup, kContentMainCamera); }
