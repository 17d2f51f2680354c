#pragma once

// The local server program run as a child process with its standard output (and, when asked, its
// standard error) on a pipe.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace localserver {

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
    FILE* err = nullptr;  // with captureErr only
};

// captureErr puts standard error on a pipe too; the caller then reads it (a full pipe stops the child).
inline Child launch(const std::vector<std::string>& args, bool captureErr = false) {
    int pipeFds[2];
    int errFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0) return Child();
    if (captureErr && pipe(errFds) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return Child();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (captureErr) {
            dup2(errFds[1], STDERR_FILENO);
            close(errFds[0]);
            close(errFds[1]);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ORVANE_LOCALSERVER_PROGRAM));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Child child;
    child.pid = pid;
    child.out = fdopen(pipeFds[0], "r");
    if (captureErr) {
        close(errFds[1]);
        child.err = fdopen(errFds[0], "r");
    }
    return child;
}

inline std::string readLine(FILE* out) {
    char line[1024] = {0};
    return fgets(line, sizeof line, out) ? std::string(line) : std::string();
}

// Exit status, or -1 when the child is still running after `limit`.
inline int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

}  // namespace localserver
}  // namespace orvane
