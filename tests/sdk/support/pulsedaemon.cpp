/*
 * Runs a PulseAudio server as a child process of the test and talks to it through pactl. The
 * constructor prepares a folder, starts the daemon on a socket inside it and polls until pactl
 * gets an answer; a failure on the way leaves its reason in error_. From then on pid_ tells the
 * state: positive means a child that still has to be reaped, -1 means there is none, and the
 * signalling methods check it first.
 */
#include "pulsedaemon.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "programs.h"
#include "waitfor.h"

namespace zvtest {

namespace {

// Generous: a loaded machine under sanitizers starts the daemon slowly.
constexpr milliseconds kStartLimit{15000};
constexpr milliseconds kStopLimit{5000};

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Does not block: waitpid gives 0 while the child still runs, which counts as not reaped. A true
// result uses up the exit status and frees the process id, so the caller must stop using that id.
bool reaped(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

PulseDaemon::PulseDaemon(const std::vector<std::string>& sinkNames) {
    if (folder_.path().empty()) {
        error_ = "no temporary folder for the PulseAudio daemon";
        return;
    }
    // Checked up front so that a missing package is reported as such and not as a failed start.
    if (!exists(ZV_PULSEAUDIO_PROGRAM) || !exists(ZV_PACTL_PROGRAM)) {
        error_ = "pulseaudio or pactl is not installed (Debian packages pulseaudio, pulseaudio-utils)";
        return;
    }
    folder_.write("state/.keep", "");
    folder_.write("runtime/.keep", "");
    // -n: no default script, so only the modules below run; --system=no with its own folders lets
    // it run as root for this test alone.
    std::vector<std::string> args = {ZV_PULSEAUDIO_PROGRAM,
                                     "-n",
                                     "--daemonize=no",
                                     "--system=no",
                                     "--use-pid-file=no",
                                     "--exit-idle-time=-1",
                                     "--disable-shm=yes",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--log-target=stderr",
                                     "-L",
                                     "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath()};
    for (const std::string& name : sinkNames) {
        args.push_back("-L");
        args.push_back("module-null-sink sink_name=" + name + " channels=2");
    }
    const std::vector<std::string> environment = {
        "HOME=" + folder_.path(), "XDG_RUNTIME_DIR=" + folder_.path(), "XDG_CONFIG_HOME=" + folder_.file("config"),
        "PULSE_RUNTIME_PATH=" + folder_.file("runtime"), "PULSE_STATE_PATH=" + folder_.file("state")};
    pid_ = startProgram(args, environment, folder_.file("daemon.log"));
    if (pid_ < 0) {
        error_ = "pulseaudio could not be started";
        return;
    }
    std::string ignored;
    bool exited = false;
    const bool answering = waitFor(
        [&] {
            // A daemon that dies early ends the wait at once instead of using up the whole start
            // limit.
            if (reaped(pid_)) exited = true;
            // The socket test comes first, so no pactl process is started before there is
            // something to connect to.
            return exited || (exists(socketPath()) && pactl({"info"}, ignored) == 0);
        },
        kStartLimit);
    if (exited || !answering) {
        error_ = std::string("pulseaudio ") + (exited ? "exited" : "did not answer") +
                 " at start; its log: " + readFile(folder_.file("daemon.log"));
        // The child has already been reaped here, so its id may be given to another process;
        // clearing it turns stop() into a no-op. A daemon that merely stayed silent keeps its id
        // and is stopped.
        if (exited) pid_ = -1;
        stop();
    }
}

PulseDaemon::~PulseDaemon() { stop(); }

void PulseDaemon::stop() {
    if (pid_ <= 0) return;
    // A stopped process does not act on SIGTERM until it is continued, so a frozen daemon would
    // otherwise sit out the whole stop limit and be killed.
    if (frozen_) thaw();
    ::kill(pid_, SIGTERM);
    if (!waitFor([this] { return reaped(pid_); }, kStopLimit)) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this blocking wait is only for the kernel to end
        // the process.
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

int PulseDaemon::pactl(const std::vector<std::string>& args, std::string& output) const {
    std::vector<std::string> command = {ZV_PACTL_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    return runProgramOutput(command, {"PULSE_SERVER=" + server(), "HOME=" + folder_.path(), "LC_ALL=C"}, output);
}

long PulseDaemon::indexOf(const std::string& kind, const std::string& name) const {
    std::string listing;
    if (pactl({"list", "short", kind}, listing) != 0) return -1;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long index = -1;
        std::string entryName;
        // Short listings start with the index and the name: a line "1 zvtest.monitor ..." gives
        // index 1 for the name "zvtest.monitor". The whole name must match, so "zvtest" does not
        // find it.
        if (fields >> index >> entryName && entryName == name) return index;
    }
    return -1;
}

void PulseDaemon::freeze() {
    if (pid_ > 0 && ::kill(pid_, SIGSTOP) == 0) frozen_ = true;
}

void PulseDaemon::thaw() {
    if (pid_ > 0 && ::kill(pid_, SIGCONT) == 0) frozen_ = false;
}

void PulseDaemon::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // No thaw is needed first, as SIGKILL also ends a stopped process. Reaping before returning
    // means the daemon is really gone when the caller goes on.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    frozen_ = false;
}

}  // namespace zvtest
