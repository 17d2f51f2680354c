#pragma once

// The local server program run as a child process with its standard output on a pipe.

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
};

inline Child launch(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return Child();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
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
    return child;
}

inline std::string readLine(FILE* out) {
    char line[512] = {0};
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
