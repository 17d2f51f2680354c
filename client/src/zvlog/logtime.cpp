/*
 * Reads the clock once, so seconds and milliseconds belong to the same instant; localtime_r fills
 * the caller's own buffer.
 */
#include "zvlog/logtime.h"

#include <cstdio>
#include <ctime>

QString localLogTime(bool padMilliseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[48];
    // At 7 ms the text ends in "-007" padded, "-7" otherwise.
    std::snprintf(text, sizeof(text),
                  padMilliseconds ? "%04d-%02d-%02d %02d:%02d:%02d-%03d" : "%04d-%02d-%02d %02d:%02d:%02d-%d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_nsec / 1000000));
    return QString::fromLatin1(text);
}
