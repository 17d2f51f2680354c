/*
 * Launches child processes with posix_spawn, either left running with their output in a file or
 * run to the end with their output collected through a pipe. Both ways set up the child's standard
 * streams as file actions and then share spawn, which merges the environment and builds the
 * argument arrays.
 */
#include "programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

extern char** environ;

namespace zvtest {

namespace {

// The inherited environment with `extra` laid over it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> byName;
    auto add = [&byName](const std::string& entry) {
        // Later entries replace earlier ones of the same name: an inherited "LANG=de" followed by
        // an extra "LANG=C" leaves just "LANG=C". An entry without '=' is keyed by its whole text,
        // since substr then takes everything.
        const size_t equals = entry.find('=');
        byName[entry.substr(0, equals)] = entry;
    };
    for (char** entry = environ; *entry; ++entry) add(*entry);
    for (const std::string& entry : extra) add(entry);
    std::vector<std::string> merged;
    for (const auto& named : byName) merged.push_back(named.second);
    return merged;
}

// The pointers borrow the strings' buffers, so the vector must stay alive and unchanged while they
// are used. The closing null is the end mark that posix_spawn expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t& actions) {
    if (args.empty()) return -1;
    std::vector<std::string> merged = mergedEnvironment(environment);
    std::vector<char*> argv = pointersTo(args);
    std::vector<char*> envp = pointersTo(merged);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and argv[0] is taken as a path without a search
    // through PATH.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

}  // namespace

pid_t startProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                   const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string target = outputFile.empty() ? "/dev/null" : outputFile;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so standard error joins the output file
    // opened just before and both share one write position.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const pid_t pid = spawn(args, environment, actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int runProgramOutput(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     std::string& output) {
    output.clear();
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy that adddup2 makes
    // on standard output does not carry the flag and stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(args, environment, actions);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end open, the read loop below would never see the end of
    // the output.
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        // The output is drained before waitpid, because a child that fills the pipe would block
        // and never exit.
        const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    // A child ended by a signal has no exit status and gives -1, though `output` keeps what it had
    // written.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace zvtest
