/*
 * Builds the argument line and appends a given line to a record file whose path is worked out anew
 * on each call. argumentLine adds no newline, so its caller does.
 */
#include "startrecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zvprograms {
namespace {

std::string recordFilePath(const char* variable, const char* defaultName) {
    const char* named = std::getenv(variable);
    if (named != nullptr && named[0] != '\0') return named;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // Without a readable program path the bare name is used, relative to the working directory.
    if (length <= 0) return defaultName;
    std::string folder(self, static_cast<size_t>(length));
    // Keeps the slash: /opt/app/tool becomes /opt/app/.
    folder.erase(folder.find_last_of('/') + 1);
    return folder + defaultName;
}

}  // namespace

std::string argumentLine(int argc, char** argv) {
    std::string line = std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) {
        line += '\t';
        line += argv[i];
    }
    return line;
}

bool appendStartRecord(const char* variable, const char* defaultName, const std::string& line) {
    const std::string path = recordFilePath(variable, defaultName);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    // A partial write counts as failure and is not continued, as a second write could land after
    // another program's line.
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok;
}

}  // namespace zvprograms
