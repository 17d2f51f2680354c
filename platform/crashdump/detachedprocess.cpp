#include "detachedprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zvcrash {
namespace {

// fork() of the C library runs fork handlers that may take locks a crashed thread still holds;
// the bare system call does not.
pid_t rawFork() { return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); }

void writeErrno(int fd, int error) {
    ssize_t ignored = write(fd, &error, sizeof(error));
    (void)ignored;
}

// Runs in the intermediate child: starts the grandchild and ends at once, so the program is nobody's child.
[[noreturn]] void startGrandchild(const char* program, char* const argv[], char* const envp[], int report_fd) {
    pid_t grandchild = rawFork();
    if (grandchild == 0) {
        setsid();
        // A crash handler blocks the crash signals; the program must not inherit that.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program, argv, envp);
        writeErrno(report_fd, errno);
        _exit(127);
    }
    if (grandchild < 0) writeErrno(report_fd, errno);
    _exit(0);
}

}  // namespace

bool startDetachedProcess(const char* program, char* const argv[]) {
    return startDetachedProcess(program, argv, environ);
}

bool startDetachedProcess(const char* program, char* const argv[], char* const envp[]) {
    if (program == nullptr || program[0] != '/' || argv == nullptr || envp == nullptr) return false;
    // The write end closes on a successful exec, so an empty read means the program runs.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = rawFork();
    if (child == 0) {
        close(report[0]);
        startGrandchild(program, argv, envp, report[1]);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof(error));
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    return n == 0;
}

}  // namespace zvcrash
