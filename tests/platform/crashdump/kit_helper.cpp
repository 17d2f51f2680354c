// kit_helper <crash> <dump folder>: installs the crash handler and crashes. The callback reports
// "callback <succeeded> <dump folder> <id>" on standard output.
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "crash_actions.h"
#include "exceptionhandler.h"

namespace {

void put(const char* text) {
    ssize_t ignored = write(STDOUT_FILENO, text, strlen(text));
    (void)ignored;
}

bool reportDump(const char* dump_dir, const char* minidump_id, void*, bool succeeded) {
    put("callback ");
    put(succeeded ? "1 " : "0 ");
    put(dump_dir);
    put(" ");
    put(minidump_id);
    put("\n");
    return succeeded;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <crash> <dump folder>\n", argv[0]);
        return 2;
    }
    disableCoreFiles();
    zvcrash::ExceptionHandler handler(argv[2], nullptr, reportDump, nullptr, true);
    crashNow(argv[1]);
    return 3;
}
