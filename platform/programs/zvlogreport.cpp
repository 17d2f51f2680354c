// Stand-in of the log reporter: it uploads nothing, it only records each start so that the client's
// hand-off can be checked. Every start appends one line to the file named by ZVLOGREPORT_RECORD, or to
// "ZvLogReport.calls" beside the program: the number of arguments, then each argument, separated by tabs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kRecordVariable = "ZVLOGREPORT_RECORD";
constexpr const char* kDefaultRecordName = "ZvLogReport.calls";

std::string recordFilePath() {
    const char* named = std::getenv(kRecordVariable);
    if (named != nullptr && named[0] != '\0') return named;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return kDefaultRecordName;
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.find_last_of('/') + 1);
    return folder + kDefaultRecordName;
}

}  // namespace

int main(int argc, char** argv) {
    std::string line = std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) {
        line += '\t';
        line += argv[i];
    }
    line += '\n';
    std::string path = recordFilePath();
    // One append per start, so that concurrent starts never interleave their lines.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok ? 0 : 1;
}
