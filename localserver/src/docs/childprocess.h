#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane {
namespace localserver {

// An outside program started by absolute path with an argument list (no shell), in a process
// group of its own so that a kill reaches whatever it starts. Optional pipes to its standard
// input and from its standard output; standard error is discarded. Waits are bounded.
class ChildProcess {
public:
    struct Launch {
        std::vector<std::string> argv;             // argv[0] is the absolute path
        std::vector<std::string> environment;      // "NAME=value" entries added to a minimal environment
                                                   // (HOME, DISPLAY, XAUTHORITY inherited unless given)
        std::string workingFolder;                 // empty: unchanged
        unsigned long long addressSpaceBytes = 0;  // 0: no limit
        bool pipeIn = false;
        bool pipeOut = false;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const Launch& launch, std::string& error);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    bool writeLine(const std::string& line);
    // One line of standard output without its newline; false on end of output or time-out
    // (`timedOut` tells which).
    bool readLine(std::chrono::milliseconds limit, std::string& line, bool& timedOut);
    // Waits for the exit; true with the exit status (-1 for a signal) when it came in time.
    bool wait(std::chrono::milliseconds limit, int& status);
    // Kills the whole group and reaps the child.
    void kill();

private:
    void closePipes();

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// Runs a program to its end within `limit` (killed after it) and collects its standard output up
// to `maxOutput` bytes. False with a message on a failed start, a time-out or a non-zero exit.
bool runProgram(const ChildProcess::Launch& launch, std::chrono::milliseconds limit, std::string& output,
                std::string& error, size_t maxOutput = 1 << 20);

}  // namespace localserver
}  // namespace orvane
