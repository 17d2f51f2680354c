/*
 * Turns a fatal signal into a text dump on disk and then lets that same signal reach whatever
 * action is put back. Control runs from onCrashSignal through the atomic g_active_handler to
 * handleSignal, which asks the filter, makes an id and a path, writes the dump and calls back.
 * Code reached from the signal uses stack buffers and direct system calls, since the crashed
 * thread may hold the heap's or stdio's locks. Installing and removing happen under
 * g_install_mutex, which the signal path avoids by reading only atomics and data stored
 * beforehand.
 */
#include "exceptionhandler.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zvcrash {
namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kHandledSignals) / sizeof(kHandledSignals[0]);
// Room for unwinding and writing the dump after a stack overflow.
constexpr size_t kAltStackSize = 128 * 1024;
constexpr int kMaxBacktraceFrames = 64;
constexpr size_t kIdLength = 36;  // xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx

std::mutex g_install_mutex;  // guards install and removal; never taken in the signal handler
// Entry i belongs to kHandledSignals[i]; filled at install and read back by
// restorePreviousActions, so both loops must use the same order.
struct sigaction g_previous_actions[kSignalCount];
bool g_signal_handlers_installed = false;
// Atomic because the signal handler reads it without the mutex; null sends a crash on to the
// previous actions.
std::atomic<ExceptionHandler*> g_active_handler{nullptr};
// Thread id of the first thread to enter onCrashSignal, 0 before that. It is not set back, so one
// thread at most gets to write a dump.
std::atomic<pid_t> g_handling_thread{0};

pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// ---- async-signal-safe text output -------------------------------------------------------------

class SafeWriter {
public:
    explicit SafeWriter(int fd) : fd_(fd) {}

    void text(const char* s) { bytes(s, strlen(s)); }

    // write() may take only part of the data, so the loop moves on by what was taken and retries
    // when interrupted. Any other failure clears ok_, which turns all later output into a no-op;
    // callers need to check only once, at the end.
    void bytes(const char* data, size_t length) {
        while (ok_ && length > 0) {
            ssize_t written = write(fd_, data, length);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                ok_ = false;
                return;
            }
            data += written;
            length -= static_cast<size_t>(written);
        }
    }

    void decimal(long long value) {
        char buffer[24];
        char* end = buffer + sizeof(buffer);
        char* p = end;
        // Negating in unsigned arithmetic keeps the smallest long long defined, where -value would
        // overflow. Digits are then filled in from the end of the buffer; 24 bytes hold the
        // longest result, 20 characters with its sign.
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) *--p = '-';
        bytes(p, static_cast<size_t>(end - p));
    }

    // Writes "0x" and the digits without leading zeros: 31 gives 0x1f, and 0 gives 0x0 because the
    // loop body runs at least once.
    void hex(uintptr_t value) {
        char buffer[2 + 2 * sizeof(uintptr_t)];
        char* end = buffer + sizeof(buffer);
        char* p = end;
        do {
            *--p = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        *--p = 'x';
        *--p = '0';
        bytes(p, static_cast<size_t>(end - p));
    }

    bool ok() const { return ok_; }

private:
    // Not owned: writeDumpFile opens and closes it.
    int fd_;
    bool ok_ = true;
};

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "unknown";
    }
}

uintptr_t programCounter(void* ucontext) {
    if (ucontext == nullptr) return 0;
    const ucontext_t* context = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

// A random id in the usual GUID text form; falls back to pid and clock when no randomness is available.
void makeDumpId(char (&id)[kIdLength + 1]) {
    unsigned char random[16];
    bool have_random = syscall(SYS_getrandom, random, sizeof(random), 0) == static_cast<long>(sizeof(random));
    if (!have_random) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                       (static_cast<uint64_t>(getpid()) << 16);
        for (size_t i = 0; i < sizeof(random); ++i) {
            // One step of a linear congruential generator per byte. The top byte is taken because
            // the low bits of such a generator repeat after short periods.
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            random[i] = static_cast<unsigned char>(mix >> 56);
        }
    }
    // Keeps the low four bits and forces the high ones: 0xb7 becomes 0x47. The next line likewise
    // turns 0xd3 into 0x93.
    random[6] = static_cast<unsigned char>((random[6] & 0x0f) | 0x40);  // version 4
    random[8] = static_cast<unsigned char>((random[8] & 0x3f) | 0x80);  // variant 1
    size_t out = 0;
    for (size_t i = 0; i < sizeof(random); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits
        // and 4 dashes make kIdLength.
        if (i == 4 || i == 6 || i == 8 || i == 10) id[out++] = '-';
        id[out++] = "0123456789abcdef"[random[i] >> 4];
        id[out++] = "0123456789abcdef"[random[i] & 0xf];
    }
    id[out] = '\0';
}

// Joins folder, "/", id and ".dmp" into `path`; false when it does not fit.
bool makeDumpFilePath(const char* folder, const char* id, char (&path)[PATH_MAX]) {
    size_t folder_length = strlen(folder);
    size_t id_length = strlen(id);
    const char suffix[] = ".dmp";
    // sizeof(suffix) is 5, as it counts the terminating null. With a PATH_MAX of 4096 and a
    // 36-character id, the folder may have up to 4054 characters.
    if (folder_length + 1 + id_length + sizeof(suffix) > sizeof(path)) return false;
    memcpy(path, folder, folder_length);
    path[folder_length] = '/';
    memcpy(path + folder_length + 1, id, id_length);
    memcpy(path + folder_length + 1 + id_length, suffix, sizeof(suffix));
    return true;
}

void copyProcessMaps(SafeWriter& out) {
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        out.text("(unreadable)\n");
        return;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(maps, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.bytes(buffer, static_cast<size_t>(n));
    }
    close(maps);
}

bool writeDumpFile(const char* path, int sig, const siginfo_t* info, void* ucontext) {
    // O_EXCL refuses a name that already exists, so an earlier dump is not overwritten; mode 0600
    // keeps the memory layout readable by the owner only.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    SafeWriter out(fd);
    out.text("Orvane crash dump\nsignal: ");
    out.decimal(sig);
    out.text(" ");
    out.text(signalName(sig));
    out.text("\ncode: ");
    out.decimal(info != nullptr ? info->si_code : 0);
    out.text("\naddress: ");
    out.hex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    out.text("\npc: ");
    out.hex(programCounter(ucontext));
    out.text("\npid: ");
    out.decimal(getpid());
    out.text("\ntid: ");
    out.decimal(currentThreadId());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    out.text("\ntime: ");
    out.decimal(now.tv_sec);
    out.text("\nbacktrace:\n");
    if (out.ok()) {
        void* frames[kMaxBacktraceFrames];
        int count = backtrace(frames, kMaxBacktraceFrames);
        // Writes to the descriptor itself, past SafeWriter. The order in the file still holds
        // because SafeWriter buffers nothing. backtrace_symbols_fd is used because
        // backtrace_symbols would allocate.
        backtrace_symbols_fd(frames, count, fd);
    }
    out.text("maps:\n");
    copyProcessMaps(out);
    bool ok = out.ok();
    // close() can report a write error that came late, so it counts towards success too.
    if (close(fd) != 0) ok = false;
    return ok;
}

void restoreDefaultAction(int sig) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    sigaction(sig, &action, nullptr);
}

void restorePreviousActions() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kHandledSignals[i], &g_previous_actions[i], nullptr);
}

// After the handler returns, a fault raised by an instruction happens again and now meets the restored
// action; a signal that was sent (abort, kill) must be sent again.
void resendIfNotFromFault(int sig, const siginfo_t* info) {
    // Codes of 0 or below mark signals sent by a process: kill gives 0, while an unmapped address
    // gives SIGSEGV with code 1. The handled signals are blocked while the handler runs, so one
    // sent here stays pending and meets the restored action on return.
    if (info == nullptr || info->si_code <= 0 || sig == SIGABRT) {
        syscall(SYS_tgkill, getpid(), currentThreadId(), sig);
    }
}

void onCrashSignal(int sig, siginfo_t* info, void* ucontext) {
    int saved_errno = errno;
    pid_t self = currentThreadId();
    pid_t expected = 0;
    // On failure the exchange puts the current holder's id into expected, which tells a second
    // crash of this thread from a crash of another one.
    if (!g_handling_thread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // Crashed again while writing the dump: give up and let the process end.
            restoreDefaultAction(sig);
            resendIfNotFromFault(sig, info);
            return;
        }
        // Another thread is writing the dump; the process ends when it is done.
        for (;;) {
            timespec pause{1, 0};
            nanosleep(&pause, nullptr);
        }
    }

    ExceptionHandler* handler = g_active_handler.load();
    bool handled = handler != nullptr && handler->handleSignal(sig, info, ucontext);
    if (handled) {
        // All five go back to default, not just this one, so a crash in another thread also ends
        // the process instead of entering this handler.
        for (int handled_signal : kHandledSignals) restoreDefaultAction(handled_signal);
    } else {
        restorePreviousActions();
    }
    resendIfNotFromFault(sig, info);
    errno = saved_errno;
}

void installAlternateStack() {
    stack_t current{};
    // A large enough stack already set for this thread is kept; a smaller one, say 8192 bytes, is
    // replaced.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize) {
        return;
    }
    // Kept for the life of the process: a signal may be running on it at any time.
    static void* memory = malloc(kAltStackSize);
    if (memory == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, nullptr);
}

void installSignalHandlers() {
    // A second install must stop here: it would store onCrashSignal itself as the previous action
    // and lose the real ones.
    if (g_signal_handlers_installed) return;
    // The first backtrace() loads the unwinder, which must not happen inside the signal handler.
    void* warm_up[1];
    backtrace(warm_up, 1);
    installAlternateStack();
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // Blocks the whole set during the handler, so a different crash signal sent to this thread
    // waits until the dump is finished.
    for (int sig : kHandledSignals) sigaddset(&action.sa_mask, sig);
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kHandledSignals[i], &action, &g_previous_actions[i]);
    g_signal_handlers_installed = true;
}

void removeSignalHandlers() {
    if (!g_signal_handlers_installed) return;
    restorePreviousActions();
    g_signal_handlers_installed = false;
}

}  // namespace

ExceptionHandler::ExceptionHandler(const std::string& dump_path, FilterCallback filter, MinidumpCallback callback,
                                   void* callback_context, bool install_handler)
    : dump_path_(dump_path), filter_(filter), callback_(callback), callback_context_(callback_context) {
    if (!install_handler) return;
    std::lock_guard<std::mutex> lock(g_install_mutex);
    installSignalHandlers();
    // Published last, when the members are set; a signal arriving just before finds null and goes
    // to the previous actions.
    g_active_handler.store(this);
    installed_ = true;
}

ExceptionHandler::~ExceptionHandler() {
    if (!installed_) return;
    std::lock_guard<std::mutex> lock(g_install_mutex);
    // A handler that a newer one has replaced must leave the signal set-up alone, as the newer one
    // still depends on it.
    if (g_active_handler.load() != this) return;
    g_active_handler.store(nullptr);
    removeSignalHandlers();
}

// Returns whether the crash counts as handled, which decides between default and previous actions
// in onCrashSignal. A refusing filter skips both the dump and the callback.
bool ExceptionHandler::handleSignal(int sig, void* siginfo, void* ucontext) {
    if (filter_ != nullptr && !filter_(callback_context_)) return false;
    char id[kIdLength + 1];
    makeDumpId(id);
    char path[PATH_MAX];
    bool succeeded = makeDumpFilePath(dump_path_.c_str(), id, path) &&
                     writeDumpFile(path, sig, static_cast<const siginfo_t*>(siginfo), ucontext);
    // The callback's answer replaces the write result: false after a good dump still passes the
    // crash to the previous actions. It is also called when the path was too long or the file
    // could not be written.
    if (callback_ != nullptr) return callback_(dump_path_.c_str(), id, callback_context_, succeeded);
    return succeeded;
}

}  // namespace zvcrash
