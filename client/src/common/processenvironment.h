#pragma once

// Sets, while the process still has one thread, the environment variables that libraries write on
// their own later, when other threads run. Adding a variable moves the environment; a thread reading
// it meanwhile crashes (GStreamer's start-up on the media engine's thread did, in getenv, when Qt
// WebEngine made its first view). Set beforehand, the later write only replaces a value. Call first
// thing in main().
void presetLibraryEnvironment();
