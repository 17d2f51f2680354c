#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "childprocess.h"

namespace orvane {
namespace localserver {

// The worker's limits; the product's values are the defaults.
struct OfficeWorkerTimings {
    std::chrono::milliseconds startLimit{60000};  // a cold start on a loaded machine takes seconds
    std::chrono::milliseconds jobLimit{30000};
    int jobsPerWorker = 50;
};
static_assert(OfficeWorkerTimings{}.startLimit == std::chrono::milliseconds(60000), "start limit 60 s");
static_assert(OfficeWorkerTimings{}.jobLimit == std::chrono::milliseconds(30000), "job limit 30 s");
static_assert(OfficeWorkerTimings{}.jobsPerWorker == 50, "restart after 50 jobs");

// A warm LibreOffice that turns office files into PDF. It runs headless with a profile of its
// own (links are never updated and nothing is fetched) and a home and temporary folder of its own
// (nothing of the user's LibreOffice is read), listens on a UNO pipe in a private folder of its
// work folder, and is driven by a small python3-uno driver of ours: one JSON line per job
// on its standard input, one JSON line back. A job over its time limit kills both, as does a
// crash; the pair is restarted on the next job, and after `jobsPerWorker` jobs in any case. The
// pipe sockets the office made go with it, whichever way it ends.
class OfficeWorker {
public:
    using Timings = OfficeWorkerTimings;

    struct Settings {
        std::string workFolder;  // private folder for the profile, the driver and temporary files
        std::string officeProgram = "/usr/lib/libreoffice/program/soffice.bin";
        std::string python = "/usr/bin/python3";
        unsigned long long addressSpaceBytes = 4ULL << 30;
        Timings timings;
    };

    explicit OfficeWorker(const Settings& settings);
    ~OfficeWorker();
    OfficeWorker(const OfficeWorker&) = delete;
    OfficeWorker& operator=(const OfficeWorker&) = delete;

    // Starts the worker now (otherwise the first job does).
    bool warmUp(std::string& error);
    // Converts `input` with the forced import filter into the PDF `output`. False with a reason
    // ("timeout", "worker crashed", the load error, ...). The caller checks the PDF itself.
    bool convert(const std::string& input, const std::string& importFilter, const std::string& exportFilter,
                 const std::string& output, std::string& reason);
    void stop();
    // Kills the running pair from any thread, so a job under way ends at once (stop() reaps).
    void abort();

    // The running LibreOffice's process id (-1 when none runs).
    pid_t officePid() const { return officePid_; }
    int starts() const;
    int jobsOnWorker() const;
    // The paths of the sockets the running office listens on (empty when none runs).
    std::vector<std::string> socketPaths() const;

private:
    bool startLocked(std::string& error);
    // Kills the pair and removes the sockets its office made.
    void stopLocked();

    Settings settings_;
    mutable std::mutex mutex_;
    ChildProcess office_;
    ChildProcess driver_;
    std::vector<std::string> sockets_;
    std::string pipeLink_;  // the pipe's name in the system's folder while the office starts
    // Read by the admin listing while a job holds the mutex.
    std::atomic<int> starts_{0};
    std::atomic<int> jobsOnWorker_{0};
    std::atomic<pid_t> officePid_{-1};
    std::atomic<pid_t> driverPid_{-1};
};

}  // namespace localserver
}  // namespace orvane
