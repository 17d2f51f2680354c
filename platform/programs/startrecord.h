#pragma once

// What the stand-ins of the outside programs share: each start appends one line to a record file, the
// file named by an environment variable or, without one, a file of the given name beside the program.
#include <string>

namespace zvprograms {

// The arguments as one line: their number, then each argument, separated by tabs.
std::string argumentLine(int argc, char** argv);
// Appends `line` (ending in a newline) in one write, so concurrent starts never interleave; false when
// the file could not be written.
bool appendStartRecord(const char* variable, const char* defaultName, const std::string& line);

}  // namespace zvprograms
