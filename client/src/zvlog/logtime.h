#pragma once

#include <QString>

// The local time of now in the log lines' form "yyyy-MM-dd hh:mm:ss-" followed by the milliseconds,
// three digits when padded, else without leading zeros. Safe from any thread: Qt 5's local-time
// conversion, run by several threads at once, gave an invalid time and so an empty text.
QString localLogTime(bool padMilliseconds);
