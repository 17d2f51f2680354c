#include "Sdk/zuvasdk.h"

#include <cstdio>

namespace zuva {

void ZuvaSDK::info(const char* file, int line, const char* function, const std::string& msg) {
    std::string text = std::string("file:") + (file ? file : "") + " line:" + std::to_string(line) +
                       " function:" + (function ? function : "") + " msg:" + msg + "\n";
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void ZuvaSDK::errorLog(const std::string& msg) {
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::fflush(stderr);
}

}  // namespace zuva
