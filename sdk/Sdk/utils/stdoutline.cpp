/*
 * Masks one line, adds its line feed and passes the whole to stdio in one write.
 */
#include "Sdk/utils/stdoutline.h"

#include <cstdio>

#include "Sdk/utils/redact.h"

namespace zuva {

void writeStdoutLine(const std::string& line) {
    const std::string text = redactSecrets(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace zuva
