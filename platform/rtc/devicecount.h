#pragma once

#include <cstdlib>

// The synthetic device counts the tests set in the environment, read the same way by the media
// engine and the capture layer so both offer the same devices.
namespace zvdevices {

// A count of 0 to 16 from the environment variable, else `fallback`.
inline int countFromEnvironment(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 16) return fallback;
    return static_cast<int>(value);
}

}  // namespace zvdevices
