/*
 * Starts an outside program, talks to it line by line over pipes, and ends it with its whole
 * process group. The parent holds the child's pid, a pidfd to wait on with a time limit, and its
 * own pipe ends; -1 marks each of them as absent. A launch is followed by writeLine and readLine,
 * then by wait or kill, which both reap the child and close the pipes. runProgram puts these steps
 * together for a program that just prints and exits, with one deadline over all of it.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {
namespace localserver {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting for ever. A deadline already
// passed gives 0, which makes poll look once and return.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The pointers lead into the caller's strings, which must stay alive and unchanged until execve
// has used them. The null at the end is how execve finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(&text[0]);
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const Launch& launch, std::string& error) {
    if (launch.argv.empty() || launch.argv[0].empty() || launch.argv[0][0] != '/') {
        error = "a program is started by absolute path";
        return false;
    }
    // The -1 marks ends that were never opened, so the clean-up loops close just what exists, even
    // when the first pipe2 worked and the second failed.
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy
    // of a write end would hold back the end of output. The copies dup2 makes in the child do not
    // carry the flag.
    if ((launch.pipeIn && pipe2(inPipe, O_CLOEXEC) != 0) || (launch.pipeOut && pipe2(outPipe, O_CLOEXEC) != 0)) {
        error = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
            if (fd >= 0) close(fd);
        return false;
    }
    // Everything that allocates memory is prepared before fork, since the child may not allocate
    // safely if another thread held the heap lock at that moment.
    std::vector<std::string> argv = launch.argv;
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"HOME", "DISPLAY", "XAUTHORITY"}) {
        const char* value = getenv(name);
        // A name the launch sets itself is not inherited: a program reads the first of two.
        const std::string prefix = std::string(name) + "=";
        bool own = false;
        for (const std::string& entry : launch.environment) own = own || entry.compare(0, prefix.size(), prefix) == 0;
        if (value && !own) environment.push_back(prefix + value);
    }
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> environmentPointers = pointers(environment);
    const char* folder = launch.workingFolder.empty() ? nullptr : launch.workingFolder.c_str();

    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
            if (fd >= 0) close(fd);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        // Streams without a pipe go to /dev/null, so the program neither reads the server's input
        // nor writes into its output.
        const int devNull = open("/dev/null", O_RDWR);
        dup2(launch.pipeIn ? inPipe[0] : devNull, 0);
        dup2(launch.pipeOut ? outPipe[1] : devNull, 1);
        dup2(devNull, 2);
        if (launch.addressSpaceBytes > 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = launch.addressSpaceBytes;
            setrlimit(RLIMIT_AS, &limit);
        }
        struct rlimit core = {0, 0};
        setrlimit(RLIMIT_CORE, &core);
        // These exit codes follow the shell's habit: 126 for a folder that cannot be entered, 127
        // for a program that cannot be run. start has already returned true by then, so the
        // failure shows up as the status from wait.
        if (folder && chdir(folder) != 0) _exit(126);
        execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
        _exit(127);
    }
    // Set in the parent as well as in the child, so the group exists whichever of the two runs
    // first and an early kill can reach it.
    setpgid(pid, pid);
    pid_ = pid;
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (launch.pipeIn) {
        // The parent gives up the child's ends. If it kept the write end of the output pipe,
        // readLine would never see the end of output.
        close(inPipe[0]);
        in_ = inPipe[1];
    }
    if (launch.pipeOut) {
        close(outPipe[1]);
        out_ = outPipe[0];
    }
    buffer_.clear();
    return true;
}

bool ChildProcess::writeLine(const std::string& line) {
    if (in_ < 0) return false;
    const std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take only part of the text, so the loop goes on from where the last write
    // stopped.
    while (done < text.size()) {
        const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ChildProcess::readLine(std::chrono::milliseconds limit, std::string& line, bool& timedOut) {
    timedOut = false;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        // Bytes already buffered are searched first: one read may bring several lines, and the
        // later ones must be handed out without polling again.
        const size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return true;
        }
        if (out_ < 0) return false;
        struct pollfd fd = {out_, POLLIN, 0};
        const int ready = poll(&fd, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            timedOut = true;
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        // A line longer than any answer we expect is no answer.
        if (buffer_.size() > (1 << 20)) return false;
    }
}

bool ChildProcess::wait(std::chrono::milliseconds limit, int& status) {
    if (pid_ <= 0) return false;
    // A pidfd becomes readable when the process exits, which gives a wait with a time limit;
    // waitpid then returns at once. Without a pidfd there is just one look with WNOHANG.
    if (pidFd_ >= 0) {
        struct pollfd fd = {pidFd_, POLLIN, 0};
        const Clock::time_point deadline = Clock::now() + limit;
        int ready;
        do {
            ready = poll(&fd, 1, remainingMs(deadline));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return false;
    }
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, pidFd_ >= 0 ? 0 : WNOHANG);
    if (done != pid_) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Forgotten as soon as it is reaped, because the system may give the number to another
    // process, which a later kill would hit.
    pid_ = -1;
    if (pidFd_ >= 0) close(pidFd_);
    pidFd_ = -1;
    closePipes();
    return true;
}

void ChildProcess::kill() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        wait(std::chrono::milliseconds(5000), status);
        // Reached when the wait above did not reap the child. The blocking waitpid keeps it from
        // staying behind as a zombie.
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    if (pidFd_ >= 0) close(pidFd_);
    pidFd_ = -1;
    closePipes();
}

void ChildProcess::closePipes() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
    buffer_.clear();
}

bool runProgram(const ChildProcess::Launch& launch, std::chrono::milliseconds limit, std::string& output,
                std::string& error, size_t maxOutput) {
    ChildProcess::Launch withOutput = launch;
    withOutput.pipeOut = true;
    ChildProcess child;
    if (!child.start(withOutput, error)) return false;
    const Clock::time_point deadline = Clock::now() + limit;
    output.clear();
    std::string line;
    bool timedOut = false;
    while (child.readLine(std::chrono::milliseconds(remainingMs(deadline)), line, timedOut)) {
        // Reading goes on after the output is full, since a child facing a full pipe would block
        // and never exit.
        if (output.size() < maxOutput) output += line + "\n";
    }
    int status = 0;
    // The extra 100 ms lets a program that has just closed its output finish exiting, even when
    // the deadline has been used up.
    if (timedOut || !child.wait(std::chrono::milliseconds(remainingMs(deadline) + 100), status)) {
        child.kill();
        error = launch.argv[0] + " did not finish in time";
        return false;
    }
    if (status != 0) {
        error = launch.argv[0] + " failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

}  // namespace localserver
}  // namespace orvane
