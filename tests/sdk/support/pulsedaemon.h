#pragma once

// A private PulseAudio daemon for one test: its own folder (runtime, state, socket, log), null
// sinks whose monitors serve as sources, no idle exit, and anonymous access on its socket only.
// Stopped (and its folder removed) when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tempdir.h"

namespace zvtest {

class PulseDaemon {
public:
    // Starts the daemon with a null sink per name and waits until it answers.
    explicit PulseDaemon(const std::vector<std::string>& sinkNames = {"zvtest"});
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // False with the reason in error() when the daemon could not be started here.
    bool ok() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    // The address clients connect to ("unix:<folder>/native").
    std::string server() const { return "unix:" + socketPath(); }
    pid_t pid() const { return pid_; }

    // Runs pactl against this daemon; its exit status (0: success) and its standard output.
    int pactl(const std::vector<std::string>& args, std::string& output) const;
    // The PulseAudio index of the sink or source with that name ("sinks"/"sources"), -1 when absent.
    long indexOf(const std::string& kind, const std::string& name) const;

    void freeze();  // SIGSTOP: the server keeps its socket and answers nothing
    void thaw();    // SIGCONT
    void kill();    // SIGKILL and reap: the server is gone

private:
    std::string socketPath() const { return folder_.file("native"); }
    void stop();

    TempDir folder_;
    pid_t pid_ = -1;
    bool frozen_ = false;
    std::string error_;
};

}  // namespace zvtest
