#pragma once

class QCoreApplication;

// Ends the SDKs' work as the application quits (aboutToQuit): the media bridge's threads, then the
// media SDK, then the signalling SDK, then the capture engine, so no SDK or engine thread is left
// when main returns.
void shutDownSdksOnQuit(QCoreApplication* application);
// The same at once (what the quit runs).
void shutDownSdks();
