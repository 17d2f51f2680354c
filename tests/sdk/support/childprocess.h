#pragma once

// A program run as a child of the test: its standard input and output are pipes (the output read
// line by line on a thread of its own), its standard error goes to a file or, with no file named,
// to the test's own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "waitfor.h"

extern char** environ;

namespace zvtest {

// One child program: its standard input and output are pipes, its standard error goes to a file.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& stderrPath) {
        // A child that died must fail the test with its own error, not kill the test with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        if (!stderrPath.empty())
            posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
        reader = std::thread([this] { readLines(); });
    }

    ~ChildProcess() {
        if (input >= 0) close(input);
        if (pid > 0 && !waitExit(std::chrono::seconds(5))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (reader.joinable()) reader.join();
        if (output >= 0) close(output);
    }

    bool started() const { return pid > 0; }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (input >= 0 && write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::fprintf(stderr, "could not write to the child: %s", text.c_str());
        }
    }

    // Closes the child's standard input (a driver ends on it).
    void closeInput() {
        if (input >= 0) close(input);
        input = -1;
    }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    // Waits until `done(lines)` holds.
    bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& done, Clock::duration timeout) const {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done(received); });
    }

    // The first line from `from` on that begins with `prefix`; empty on time-out.
    std::string waitLine(const std::string& prefix, Clock::duration timeout, size_t from = 0) const {
        std::string found;
        waitUntil(
            [&](const std::vector<std::string>& all) {
                for (size_t i = from; i < all.size(); ++i) {
                    if (all[i].rfind(prefix, 0) == 0) {
                        found = all[i];
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    size_t count(const std::string& prefix) const {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const std::string& line : received) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    bool waitCount(const std::string& prefix, size_t atLeast, Clock::duration timeout) const {
        return waitUntil(
            [&](const std::vector<std::string>& all) {
                size_t n = 0;
                for (const std::string& line : all) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
                return n >= atLeast;
            },
            timeout);
    }

    // Exit status once the child has ended, -1 while it runs or after a signal.
    bool waitExit(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (pid > 0) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid = -1;
                return true;
            }
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    int exitStatus() const { return exitCode; }

    pid_t processId() const { return pid; }

    void signal(int number) {
        if (pid > 0) kill(pid, number);
    }

private:
    void readLines() {
        std::string partial;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0) break;
            partial.append(buffer, static_cast<size_t>(n));
            size_t end = 0;
            while ((end = partial.find('\n')) != std::string::npos) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    received.push_back(partial.substr(0, end));
                }
                changed.notify_all();
                partial.erase(0, end + 1);
            }
        }
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int exitCode = -1;
    std::thread reader;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> received;
};

}  // namespace zvtest
