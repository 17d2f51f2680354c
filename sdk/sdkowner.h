#pragma once

// The parts of the process's ZvSdkOwner (zvsdkowner.h), for the library's own accessors.

#include <functional>
#include <memory>
#include <thread>

namespace zuva {

class MediaSdkParts;
class SignalSdkParts;
class SystemAudio;

// The owner's parts; a program without an owner stops with a message.
SignalSdkParts& ownedSignalParts();
// Made on the first call.
MediaSdkParts& ownedMediaParts();
std::shared_ptr<SystemAudio> ownedSystemAudio();

// Takes a thread that could not join itself (a timer destroyed by its own task) and joins it once
// `ended` says so, at the latest when the owner ends, after the SDKs' shut-down; false (the thread
// stays with the caller) when there is no owner or it has already joined its threads.
bool adoptEndingThread(std::thread& thread, std::function<bool()> ended);

// Null where there is no owner or the part was not made.
SignalSdkParts* existingSignalParts();
MediaSdkParts* existingMediaParts();

}  // namespace zuva
