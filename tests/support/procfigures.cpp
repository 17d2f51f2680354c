#include "procfigures.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zvproc {
namespace {

std::string folderOf(long pid) { return pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid); }

// The name and the fields after it of a "stat" file; the name may hold spaces and parentheses, so
// it ends at the last ')'. fields[0] is the state, the third field of the file.
bool readStat(const std::string& path, std::string* name, std::vector<std::string>* fields) {
    std::ifstream stat(path);
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    if (name) *name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;) fields->push_back(field);
    return true;
}

// utime + stime (the 14th and 15th fields of the file) in seconds; -1 when they are not there.
double cpuSecondsOfStat(const std::vector<std::string>& fields) {
    if (fields.size() < 13) return -1;
    const unsigned long long ticks =
        std::strtoull(fields[11].c_str(), nullptr, 10) + std::strtoull(fields[12].c_str(), nullptr, 10);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

long statusKiB(long pid, const std::string& field) {
    std::ifstream status(folderOf(pid) + "/status");
    const std::string prefix = field + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

bool resetPeak(long pid) {
    std::ofstream clear(folderOf(pid) + "/clear_refs");
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

double cpuSeconds(long pid) {
    if (pid == 0) {
        // In microseconds rather than the file's clock ticks.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    std::vector<std::string> fields;
    if (!readStat(folderOf(pid) + "/stat", nullptr, &fields)) return -1;
    return cpuSecondsOfStat(fields);
}

long parentOf(long pid) {
    std::vector<std::string> fields;
    if (!readStat(folderOf(pid) + "/stat", nullptr, &fields) || fields.size() < 2) return -1;
    return std::strtol(fields[1].c_str(), nullptr, 10);
}

std::map<std::string, double> threadCpuSeconds(long pid) {
    std::map<std::string, double> byName;
    const std::string tasks = folderOf(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder) return byName;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::string name;
        std::vector<std::string> fields;
        if (!readStat(tasks + "/" + entry->d_name + "/stat", &name, &fields)) continue;
        const double seconds = cpuSecondsOfStat(fields);
        if (seconds >= 0) byName[name] += seconds;
    }
    closedir(folder);
    return byName;
}

}  // namespace zvproc
