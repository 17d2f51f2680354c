#pragma once

class QCoreApplication;

// Ends the SDKs' work as the application quits (aboutToQuit): the media bridge's threads, then the
// media SDK, then the signalling SDK, so no SDK thread is left when main returns.
void shutDownSdksOnQuit(QCoreApplication* application);
// The same at once (what the quit runs).
void shutDownSdks();
