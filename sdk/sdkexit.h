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

// The signalling SDK's shut-down (ZvSignalSdk::shutdown()); defined with its facade.
void shutDownSignalSdk();

}  // namespace zuva
