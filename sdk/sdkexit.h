#pragma once

// How the library ends its work: ZvMediaSdk::shutdown() and then ZvSignalSdk::shutdown(), called
// by the application, or else by the one exit hook below.

namespace zuva {

// Registers the exit hook that shuts both SDKs down (each only if it was used), media first. Each
// part registers it (again) once all the singletons it uses exist, the media engine included, which
// its start-up job makes: exit hooks and static objects go in the reverse order of their
// registration, so the hook runs while those singletons are still there and joins the threads that
// use them. Only the hook's first run does the work.
void registerExitShutdown();

// The media parts beside the facade's implementation object: the media helper's jobs and speed
// test, the global pool of the recording requests, the sound server's waits, device, network and
// camera notices, and the engine's link to the SDK.
void shutDownMediaParts();

// The media SDK if made (else its parts made without the facade); defined with the facade.
void shutDownMediaSdkAtExit();
// The signalling SDK's shut-down (ZvSignalSdk::shutdown()); defined with its facade.
void shutDownSignalSdk();

}  // namespace zuva
