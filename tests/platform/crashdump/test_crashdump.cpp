// Runs programs that crash on purpose and checks the dump they leave and the reporter they start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "detachedprocess.h"

// Starts helper programs as child processes, lets them die from a chosen signal and judges the
// result by what is left behind: wait status, captured output, dump files and the record a
// reporter writes. run() passes the record's path in ZVLOGREPORT_RECORD and waits for the child
// alone, so a test that expects a reporter polls with awaitRecordLines(), and one that expects
// none sleeps a grace period before it looks. Each test works in its own TempFolder, which keeps
// dumps and records apart. The client tests are compiled only where CLIENT_HELPER_PATH is defined.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// An upper limit for a failing run only: awaitRecordLines() returns as soon as enough lines are
// there.
constexpr auto kReporterDeadline = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(10);
// How long a reporter that should not start is given to show up anyway.
constexpr auto kNothingStartsGrace = std::chrono::milliseconds(300);

class TempFolder {
public:
    TempFolder() {
        // mkdtemp() overwrites the six X's in place, so it needs a writable string of its own
        // rather than a literal.
        std::string pattern = (fs::temp_directory_path() / "crashdump-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, which lets awaitRecordLines() poll a
// record that does not exist yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Newlines are dropped, and a last line without one still counts: "\na\nb" gives "", "a" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// An empty field at the end is not returned: "1\t" split at the tab gives only "1", so a record
// with an empty path fails the check for two fields.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

std::vector<fs::path> dumpFiles(const fs::path& folder) {
    std::vector<fs::path> dumps;
    std::error_code error;
    // With the error_code overload a folder that cannot be opened gives an empty list, so the test
    // fails on the count instead of on an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
    }
    return dumps;
}

// The defaults, signal 0 with exit code -1, remain when the program could not be started.
struct Outcome {
    int signal = 0;  // the signal that ended the program, 0 when it exited
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs `argv` with its output captured and the reporter's record file set; waits for its end.
Outcome run(const std::vector<std::string>& argv, const fs::path& work, const fs::path& record) {
    std::vector<std::string> env_texts;
    for (char** e = environ; *e != nullptr; ++e) {
        // rfind() from position 0 is a prefix test. An inherited record setting is left out so
        // that the child sees only the one added below.
        if (std::string(*e).rfind("ZVLOGREPORT_RECORD=", 0) != 0) env_texts.push_back(*e);
    }
    env_texts.push_back("ZVLOGREPORT_RECORD=" + record.string());
    std::vector<char*> env;
    // The pointers are taken only once env_texts is complete, since a later push_back could move
    // the strings they point into.
    for (auto& text : env_texts) env.push_back(text.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (auto& arg : args) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);

    // Output goes to files rather than pipes, so the child cannot block on a full pipe while
    // waitpid() waits for it.
    const fs::path out = work / "helper.out";
    const fs::path err = work / "helper.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn() returns the error number itself and does not search PATH, so argv[0] has to be
    // a usable path.
    int spawned = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return outcome;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
}

// The reporter's record once it has `count` lines, or whatever it holds at the deadline.
std::vector<std::string> awaitRecordLines(const fs::path& record, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kReporterDeadline;
    std::vector<std::string> found;
    while (std::chrono::steady_clock::now() < deadline) {
        found = lines(readFile(record));
        if (found.size() >= count) break;
        std::this_thread::sleep_for(kPollStep);
    }
    return found;
}

struct CrashCase {
    const char* how;
    int signal;
};

// googletest finds this by the argument's type, so it must stay in CrashCase's namespace; test
// output then shows the crash name instead of raw bytes.
void PrintTo(const CrashCase& crash, std::ostream* out) { *out << crash.how; }

class KitCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(KitCrash, WritesOneDumpAndCallsBack) {
    TempFolder work;
    const fs::path dumps = work.path() / "dumps";
    fs::create_directories(dumps);
    Outcome outcome = run({KIT_HELPER_PATH, GetParam().how, dumps.string()}, work.path(), work.path() / "record");

    // The handler must not swallow the crash: the helper still has to end by the original signal,
    // not by an exit code.
    EXPECT_EQ(outcome.signal, GetParam().signal) << outcome.err;
    std::vector<fs::path> written = dumpFiles(dumps);
    ASSERT_EQ(written.size(), 1u);
    const std::string id = written[0].stem().string();
    EXPECT_EQ(id.size(), 36u);
    // Comparing the whole output also proves that the callback ran once, reported success and got
    // the id that names the file: <id>.dmp.
    EXPECT_EQ(outcome.out, "callback 1 " + dumps.string() + " " + id + "\n");

    const std::string dump = readFile(written[0]);
    // The space after the number stops a longer number with the same first digits from matching.
    EXPECT_NE(dump.find("signal: " + std::to_string(GetParam().signal) + " "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\naddress: 0x"), std::string::npos);
    EXPECT_NE(dump.find("\npc: 0x"), std::string::npos);
    const size_t backtrace = dump.find("\nbacktrace:\n");
    const size_t maps = dump.find("\nmaps:\n");
    ASSERT_NE(backtrace, std::string::npos);
    ASSERT_NE(maps, std::string::npos);
    // The cut begins with the newline before "backtrace:", so lines() yields an empty line and the
    // heading first; more than 3 lines means at least two lines of frames.
    EXPECT_GT(lines(dump.substr(backtrace, maps - backtrace)).size(), 3u) << "too few frames";
    // The search starts at the maps section, so a mention of the program in the backtrace does not
    // count.
    EXPECT_NE(dump.find("crashdump_kit_helper", maps), std::string::npos) << "program missing from the memory map";
    EXPECT_NE(dump.find("[stack]", maps), std::string::npos);

    struct stat info {};
    ASSERT_EQ(stat(written[0].c_str(), &info), 0);
    // The mask drops the file type bits; what is left must let the owner alone read and write the
    // dump.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(EachSignal, KitCrash,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"abort", SIGABRT},
                                           CrashCase{"fpe", SIGFPE}, CrashCase{"ill", SIGILL}, CrashCase{"bus", SIGBUS},
                                           CrashCase{"overflow", SIGSEGV}, CrashCase{"thread-segv", SIGSEGV}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             std::string name = info.param.how;
                             // googletest allows only letters, digits and underscores in these
                             // names, so "thread-segv" becomes "thread_segv".
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

TEST(KitCrashAddress, NullWriteReportsAddressZero) {
    TempFolder work;
    run({KIT_HELPER_PATH, "segv", work.path().string()}, work.path(), work.path() / "record");
    std::vector<fs::path> written = dumpFiles(work.path());
    ASSERT_EQ(written.size(), 1u);
    // The helper's segv writes through a null pointer, hence address 0x0; on Linux, code 1 with
    // SIGSEGV means that nothing is mapped there. The three lines must follow each other directly.
    EXPECT_NE(readFile(written[0]).find("signal: 11 SIGSEGV\ncode: 1\naddress: 0x0\n"), std::string::npos);
}

TEST(KitCrashFailure, MissingFolderReportsFailure) {
    TempFolder work;
    const fs::path missing = work.path() / "not-there";
    Outcome outcome = run({KIT_HELPER_PATH, "segv", missing.string()}, work.path(), work.path() / "record");
    EXPECT_EQ(outcome.signal, SIGSEGV);
    // The id is not known beforehand, so only the text up to the space before it is compared.
    EXPECT_EQ(outcome.out.rfind("callback 0 " + missing.string() + " ", 0), 0u) << outcome.out;
}

TEST(DetachedProcess, StartsByAbsolutePathOnly) {
    TempFolder work;
    const fs::path record = work.path() / "record";
    // startDetachedProcess() takes no environment, so the variable is set in the test process
    // itself.
    setenv("ZVLOGREPORT_RECORD", record.c_str(), 1);
    std::string program = ZVLOGREPORT_PATH;
    // A shell would split this at the spaces and act on the semicolon and $(); the record must
    // show it unchanged as one argument.
    std::string argument = "one argument with spaces; $(no shell)";
    char* argv[] = {program.data(), argument.data(), nullptr};
    EXPECT_TRUE(zvcrash::startDetachedProcess(program.c_str(), argv));
    std::vector<std::string> recorded = awaitRecordLines(record, 1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], "1\t" + argument);

    // Two refusals are checked: a name that is not an absolute path, and an absolute path with no
    // file behind it.
    std::string relative = "ZvLogReport";
    char* relative_argv[] = {relative.data(), nullptr};
    EXPECT_FALSE(zvcrash::startDetachedProcess(relative.c_str(), relative_argv));
    std::string missing = (work.path() / "no-such-program").string();
    char* missing_argv[] = {missing.data(), nullptr};
    EXPECT_FALSE(zvcrash::startDetachedProcess(missing.c_str(), missing_argv));
    unsetenv("ZVLOGREPORT_RECORD");
}

#ifdef CLIENT_HELPER_PATH

class ClientCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(ClientCrash, ReporterGetsTheDumpPathAsItsOnlyArgument) {
    TempFolder work;
    // The test does not create this nested folder; it has to exist by the time of the crash, and
    // its mode is checked below.
    const fs::path dumps = work.path() / "logs" / "crashes";
    const fs::path record = work.path() / "reporter.record";
    Outcome outcome = run({CLIENT_HELPER_PATH, GetParam().how, dumps.string(), ZVLOGREPORT_PATH}, work.path(), record);

    EXPECT_EQ(outcome.signal, GetParam().signal) << outcome.err;
    std::vector<fs::path> written = dumpFiles(dumps);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(outcome.err.find("Succeed to write minidump, dump path: " + written[0].string() + "\ntrue\n"),
              std::string::npos)
        << outcome.err;

    // run() returns when the crashed client is gone, which may be before the reporter has written
    // its line, hence the polling.
    std::vector<std::string> recorded = awaitRecordLines(record, 1);
    ASSERT_EQ(recorded.size(), 1u);
    std::vector<std::string> fields = split(recorded[0], '\t');
    ASSERT_EQ(fields.size(), 2u) << recorded[0];
    EXPECT_EQ(fields[0], "1");
    EXPECT_EQ(fields[1], written[0].string());

    struct stat info {};
    ASSERT_EQ(stat(dumps.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second reporter could write later than the first, so the record is counted again after a
    // pause.
    std::this_thread::sleep_for(kNothingStartsGrace);
    EXPECT_EQ(lines(readFile(record)).size(), 1u) << "the reporter was started more than once";
}

INSTANTIATE_TEST_SUITE_P(SegvAndAbort, ClientCrash,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"abort", SIGABRT}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.how); });

TEST(ClientCrashFailure, FailedDumpStartsNothing) {
    TempFolder work;
    const fs::path dumps = work.path() / "logs" / "crashes";
    const fs::path record = work.path() / "reporter.record";
    Outcome outcome =
        run({CLIENT_HELPER_PATH, "segv", dumps.string(), ZVLOGREPORT_PATH, "--remove-folder"}, work.path(), record);

    EXPECT_EQ(outcome.signal, SIGSEGV);
    // The text ends at the slash because the file name after it is not known beforehand.
    EXPECT_NE(outcome.err.find("Failed to write minidump, dump path: " + dumps.string() + "/"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("true"), std::string::npos);
    std::this_thread::sleep_for(kNothingStartsGrace);
    // The record path was passed to the client as usual, so a missing file shows that no reporter
    // wrote to it.
    EXPECT_FALSE(fs::exists(record)) << readFile(record);
}

TEST(ClientCrashFailure, NoReporterSetStartsNothing) {
    TempFolder work;
    const fs::path dumps = work.path() / "dumps";
    const fs::path record = work.path() / "reporter.record";
    Outcome outcome = run({CLIENT_HELPER_PATH, "abort", dumps.string(), ""}, work.path(), record);

    EXPECT_EQ(outcome.signal, SIGABRT);
    // The dump must be written even though no reporter is started for it.
    EXPECT_EQ(dumpFiles(dumps).size(), 1u);
    std::this_thread::sleep_for(kNothingStartsGrace);
    EXPECT_FALSE(fs::exists(record));
}

#endif

}  // namespace
