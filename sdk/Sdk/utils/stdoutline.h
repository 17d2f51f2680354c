#pragma once

#include <string>

namespace zuva {

// The library's plain diagnostic lines on standard output (device ids, speed results, server
// replies, notices): masked with the secret table (redactSecrets), written whole with a line feed
// and flushed, so lines of several threads never mix. Every such line goes through here; other
// diagnostics go to the library's logs.
void writeStdoutLine(const std::string& line);

}  // namespace zuva
