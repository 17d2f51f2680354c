#pragma once

#include <string>

namespace orvane {
namespace localserver {

// The server's data folder, held by one server at a time: the first holder takes an exclusive
// lock on a file inside it; any other server (another process or another instance) is refused
// until the holder releases it or ends.
class DataFolder {
public:
    static constexpr const char* kLockFileName = "localserver.lock";

    DataFolder() = default;
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // Creates the folder (private to the user) when missing and takes the lock.
    bool acquire(const std::string& path, std::string& error);
    void release();

    const std::string& path() const { return path_; }
    // A file directly inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int lockFd_ = -1;
};

// Creates `path` and its missing parents with the given mode. False with a message on failure.
bool makeFolders(const std::string& path, unsigned mode, std::string& error);

}  // namespace localserver
}  // namespace orvane
