#pragma once

#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

// The signalling side's diagnostic log line and (later) its start-up.
class ZV_EXPORT ZuvaSDK {
public:
    // Writes "file:<file> line:<line> function:<function> msg:<msg>\n" to standard error and
    // hands the same text to every registered log listener.
    static void info(const char* file, int line, const char* function, const std::string& msg);
    // Writes msg to standard error and hands it to every registered log listener.
    static void errorLog(const std::string& msg);
};

}  // namespace zuva

// Log line with the caller's own source position.
#define ZV_INFO(msg) ::zuva::ZuvaSDK::info(__FILE__, __LINE__, __FUNCTION__, (msg))
