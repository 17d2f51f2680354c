#include "crash_actions.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

void segv() {
    volatile int* nowhere = nullptr;
    *nowhere = 42;
}

void fpe() {
    // Both operands unknown to the compiler, so a real division instruction runs.
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

// Touching a mapped page past the end of its file raises SIGBUS.
void bus() {
    char name[] = "/tmp/crashdump-bus-XXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    if (fd < 0) return;
    volatile char* page = static_cast<char*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (page == MAP_FAILED) return;
    page[0] = 1;
}

// Recurses until the stack is gone; the depth test only keeps the compiler from calling it endless.
int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) return 0;
    return overflow(depth + 1) + frame[0];
}

}  // namespace

void crashNow(const std::string& how) {
    if (how == "segv") segv();
    if (how == "abort") abort();
    if (how == "fpe") fpe();
    if (how == "ill") __builtin_trap();
    if (how == "bus") bus();
    if (how == "overflow") overflow(0);
    if (how == "thread-segv") {
        std::thread crasher(segv);
        crasher.join();
    }
    std::fprintf(stderr, "unknown crash: %s\n", how.c_str());
}

void disableCoreFiles() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}
