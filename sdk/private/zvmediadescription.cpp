/*
 * Builds the JSON texts that describe a media session and a single stream, and maps audio codecs
 * to engine modes. The profile passed in supplies the stream's figures, while the user, room,
 * system and namespace are read from process-wide objects at the time of the call. The signalling
 * key is the only state held here; it is shared by the whole process and goes into each mediaJson
 * result.
 */
#include "private/zvmediadescription.h"

#include <mutex>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/zvsysteminfo.h"
#include "Sdk/zvsignalsdk.h"
#include "private/zvmediahelper.h"
#include "private/zvmedialog.h"

namespace zuva {

namespace {

std::mutex keyMutex;
// Hands out a reference to the one stored key, so the caller must hold keyMutex for as long as it
// uses it. The default is put in place on the first call.
std::string& storedKey() {
    static std::string key = ZvMediaDescription::kDefaultSignallingKey;
    return key;
}

}  // namespace

void ZvMediaDescription::setSignallingKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(keyMutex);
    storedKey() = key;
}

std::string ZvMediaDescription::signallingKey() {
    std::lock_guard<std::mutex> lock(keyMutex);
    // The returned copy is made before the lock is released, so a later setSignallingKey cannot
    // change it.
    return storedKey();
}

int ZvMediaDescription::audioMode(int audioCodec) {
    static constexpr int kModes[] = {24, 15, 13, 17, 16};
    // Codecs count from 1 and the table from 0: codec 3 reads entry 2 and gives 13. Codecs such as
    // 0 or 6 get the fallback and a log line.
    if (audioCodec >= 1 && audioCodec <= 5) return kModes[audioCodec - 1];
    ZV_MEDIA_LOG("audio codec " + std::to_string(audioCodec) + " has no engine mode, using " +
                 std::to_string(kFallbackAudioMode));
    return kFallbackAudioMode;
}

std::string ZvMediaDescription::mediaJson(const ZvMediaProfile& profile, const std::string& userId) {
    ZvSignalSdk* signal = ZvSignalSdk::getInstance();
    // Taken once, so name, role and session id come from the same user object. The user_id below
    // is the caller's argument, not this user's.
    const User self = signal->getSelfUser();
    ZvSystemInfo* system = ZvSystemInfo::instance();
    Json::Value media(Json::objectValue);
    media["user_id"] = userId;
    media["user_name"] = self.userNickName();
    media["room_id"] = signal->getCurrentRoomId();
    media["room_name"] = signal->getCurrentRoomName();
    media["role"] = self.role();
    media["session_id"] = self.getSession_id();
    media["live"] = profile.isLive();
    media["namespace"] = ZvMediaHelper::getInstance()->nameSpace();
    media["client_type"] = system->getOs() + system->getSystemName();
    media["signalling_key"] = signallingKey();
    media["signalling_address"] = "";
    return json::write(media);
}

std::string ZvMediaDescription::streamJson(const ZvMediaProfile& profile, const std::string& serverIp) {
    const MediaType type = profile.mediaType();
    Json::Value stream(Json::objectValue);
    stream["width"] = profile.videoWidth();
    stream["height"] = profile.videoHeight();
    stream["start_bitrate"] = profile.startBitrate();
    stream["max_bitrate"] = profile.maxBitrate();
    stream["target_bitrate"] = profile.targetBitrate();
    stream["min_bitrate"] = profile.minBitrate();
    stream["avg_bitrate"] = profile.avgBitrate();
    stream["max_framerate"] = profile.fps();
    stream["vid"] = Json::UInt(profile.localeVid());
    stream["aid"] = Json::UInt(profile.localeAid());
    stream["video_type"] = static_cast<int>(type);
    stream["content_type"] = static_cast<int>(profile.contentType());
    stream["live"] = profile.isLive();
    stream["ip"] = serverIp;
    stream["server_group"] = ZvMediaHelper::getInstance()->nameSpace();
    stream["video_codec_code"] = kVideoCodecCode;
    stream["audio_codec_code"] = static_cast<int>(profile.audioCodec());
    stream["video_hide"] = profile.videoHide();
    // Each flag excludes only the opposite type: audio alone gives has_video false, video alone
    // gives has_audio false, and any other type sets both to true.
    stream["has_video"] = type != MediaType_Audio;
    stream["has_audio"] = type != MediaType_Video;
    return json::write(stream);
}

}  // namespace zuva
