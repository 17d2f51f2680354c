#pragma once

#include <chrono>

class QCoreApplication;

// Ends the SDKs' work as the application quits (aboutToQuit): the media bridge's threads, then the
// media SDK, then the signalling SDK, then the capture engine, so no SDK or engine thread is left
// when main returns.
void shutDownSdksOnQuit(QCoreApplication* application);
// The same at once (what the quit runs).
void shutDownSdks();

// The capture engine's start-up runs on a thread of the GUI library's; the shutdown must not close the
// engine under it. Its launcher sets the wait: true once the start-up has ended, at the latest by the
// deadline.
using CaptureStartUpWait = bool (*)(std::chrono::steady_clock::time_point deadline);
void setCaptureStartUpWait(CaptureStartUpWait wait);
