#pragma once

// How the library ends its work: ZvMediaSdk::shutdown() and then ZvSignalSdk::shutdown(), called
// by the application, or else by the one exit hook below.

namespace zuva {

// Registers the exit hook that shuts both SDKs down (each only if it was used), media first. It is
// registered (again) once the singletons a part's threads use exist: by the media SDK's owner when
// it makes its parts and its implementation, by the media helper's start-up job once the engine
// exists, and by the signalling SDK's owner as it makes each of its parts. Exit hooks and static objects go in the
// reverse order of their registration, so the hook runs while those singletons are still there and joins the threads
// that use them. Only the hook's first run does the work.
void registerExitShutdown();

// The signalling SDK's shut-down (ZvSignalSdk::shutdown()): the facade's calls, then the owner's
// parts, the event log last; defined with its facade.
void shutDownSignalSdk();

}  // namespace zuva
