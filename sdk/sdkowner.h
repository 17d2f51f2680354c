#pragma once

// The parts of the process's ZvSdkOwner (zvsdkowner.h), for the library's own accessors.

#include <memory>

namespace zuva {

class MediaSdkParts;
class SignalSdkParts;
class SystemAudio;

// The owner's parts; a program without an owner stops with a message.
SignalSdkParts& ownedSignalParts();
// Made on the first call.
MediaSdkParts& ownedMediaParts();
std::shared_ptr<SystemAudio> ownedSystemAudio();

// Null where there is no owner or the part was not made.
SignalSdkParts* existingSignalParts();
MediaSdkParts* existingMediaParts();

}  // namespace zuva
