#pragma once

// Outside programs for tests, started by path with an argument list (no shell).

#include <sys/types.h>

#include <string>
#include <vector>

namespace zvtest {

// Starts args[0] with the rest as its arguments and the current environment plus `environment`
// ("NAME=value" entries, which win over the inherited ones); its standard output and error go to
// `outputFile` ("" : /dev/null). The process id, or -1 when it could not be started.
pid_t startProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                   const std::string& outputFile = "");

// Runs a program as startProgram does and waits for it; `output` receives its standard output.
// The exit status, or -1 when it could not be started or did not exit normally.
int runProgramOutput(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     std::string& output);

}  // namespace zvtest
