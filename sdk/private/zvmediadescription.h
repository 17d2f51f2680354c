#pragma once

#include <string>

#include "zvmediaprofile.h"

namespace zuva {

// The texts that describe a stream (compact JSON, keys in ascending order): the media JSON handed
// to the engine with every publish or play start and move, and the stream description a publish
// announces to the room. Also the engine's audio mode of a profile's audio codec.
class ZvMediaDescription {
public:
    // The "signalling_key" of every media JSON is a setting with this default.
    static constexpr const char* kDefaultSignallingKey = "zuva";
    // What the engine gets for an audio codec it has no mode for.
    static constexpr int kFallbackAudioMode = 15;
    static constexpr int kVideoCodecCode = 1;

    static void setSignallingKey(const std::string& key);
    static std::string signallingKey();

    // The engine's audio mode of codec 1..5; any other codec gets kFallbackAudioMode and a log line.
    static int audioMode(int audioCodec);

    // The media JSON of the own user (signalling facade and media helper) and the given user id.
    static std::string mediaJson(const ZvMediaProfile& profile, const std::string& userId);
    // The stream description of a publish whose server is serverIp ("" while none).
    static std::string streamJson(const ZvMediaProfile& profile, const std::string& serverIp);
};

}  // namespace zuva
