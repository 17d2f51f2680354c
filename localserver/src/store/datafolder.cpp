/*
 * Claims a data folder for one server by creating it, opening a lock file inside it and taking a
 * non-blocking flock on that file. The members are set only once the lock is held, so after a
 * failed acquire the path is empty and the descriptor is -1. Destroying the object releases the
 * lock.
 */
#include "datafolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {
namespace localserver {

bool makeFolders(const std::string& path, unsigned mode, std::string& error) {
    if (path.empty()) {
        error = "empty folder name";
        return false;
    }
    // The search starts at index 1 so that a leading slash is not taken as a folder of its own:
    // "/a/b" makes "/a", then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    // EEXIST is accepted above even when a plain file has the name, so the full path is checked
    // here.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

DataFolder::~DataFolder() { release(); }

bool DataFolder::acquire(const std::string& path, std::string& error) {
    // Must come first: flock treats a second open of the same file as another holder, even within
    // one process, and would refuse it.
    release();
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!makeFolders(folder, 0700, error)) return false;
    const std::string lockPath = folder + "/" + kLockFileName;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char holder[32] = {0};
        const ssize_t got = pread(fd, holder, sizeof holder - 1, 0);
        std::string pid = got > 0 ? std::string(holder, static_cast<size_t>(got)) : std::string("?");
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        ::close(fd);
        error = "the data folder " + folder + " is in use by another orvane-localserver (pid " + pid +
                "); stop it or choose another --data-dir";
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // Written only under the lock, and truncated first so that a shorter pid leaves no digits of a
    // longer one behind.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The pid is only a hint for the refusal message; the lock itself holds.
    }
    path_ = folder;
    lockFd_ = fd;
    return true;
}

void DataFolder::release() {
    if (lockFd_ >= 0) {
        flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
    }
    lockFd_ = -1;
    path_.clear();
}

}  // namespace localserver
}  // namespace orvane
