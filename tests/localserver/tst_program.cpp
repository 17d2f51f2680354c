// The program: command line, the printed listening line, a clean stop on SIGINT and SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>

#include "Sdk/utils/jsonutil.h"
#include "childprocess.h"
#include "peer/signalpeer.h"
#include "src/commandline.h"
#include "src/docs/childprocess.h"
#include "src/store/crypto.h"
#include "tempdir.h"

namespace orvane {
namespace localserver {
namespace {

// Upper bound of every wait for the program (its start, its lines, its exit).
constexpr std::chrono::seconds kProgramWait{30};

// Half the tests run the server program as a child process and judge it by its printed lines, its
// exit status and the modes of its files; the other half call parseCommandLine directly and read
// the options it fills. A child that is to serve gets port 0 for each port, so that runs do not
// collide, and the listening line tells which ports it got. That line is waited for before the
// child is signalled or called. A file whose status cannot be read has mode 0 here, which does not
// pass for 0600.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Its log and console files, as a launcher made them (readable by all), become the user's alone.
TEST(LocalServerProgram, MakesItsLogAndConsoleFilesTheUsersAlone) {
    zvtest::TempDir folder;
    const std::string log = folder.file("server.log");
    const std::string console = folder.file("server.out");
    for (const std::string& file : {log, console}) {
        std::ofstream(file) << "an earlier run\n";
        // Sets the mode outright, since the one the file was created with depends on the umask of
        // the test run.
        ASSERT_EQ(0, chmod(file.c_str(), 0644));
    }
    {
        // Standard error to the log file (opened by the helper as 0644).
        zvtest::ChildProcess child(ORVANE_LOCALSERVER_PROGRAM,
                                   {"--host", "127.0.0.1", "--http-port", "0", "--tcp-port", "0", "--udp-port", "0"},
                                   log);
        ASSERT_TRUE(child.started());
        // The mode is read only after this line has appeared; earlier in the start the file could
        // still have its 0644.
        ASSERT_TRUE(child.waitCount("orvane-localserver listening", 1, kProgramWait));
        EXPECT_EQ(0600u, modeOf(log));
        child.signal(SIGTERM);
        EXPECT_TRUE(child.waitExit(kProgramWait));
    }
    // Standard output to the console file, by a shell as a launcher script does it.
    ChildProcess::Launch launch;
    // The shell opens the file for appending and then becomes the program, which inherits it as
    // standard output. With --help the program ends by itself, so this run needs no signal.
    launch.argv = {"/bin/sh", "-c", "umask 022; exec \"$PROGRAM\" --help >>\"$CONSOLE\""};
    // The two paths travel as environment variables and are quoted in the script, so a space in
    // one does not split it.
    launch.environment = {std::string("PROGRAM=") + ORVANE_LOCALSERVER_PROGRAM, "CONSOLE=" + console};
    std::string output, error;
    ASSERT_TRUE(runProgram(launch, std::chrono::milliseconds(30000), output, error)) << error;
    EXPECT_EQ(0600u, modeOf(console));
}

TEST(LocalServerProgram, PrintsItsPortsServesAndStopsCleanlyOnSignals) {
    for (int stopSignal : {SIGINT, SIGTERM}) {
        zvtest::ChildProcess child(
            ORVANE_LOCALSERVER_PROGRAM,
            {"--host", "127.0.0.1", "--http-port", "0", "--tcp-port", "0", "--udp-port", "0", "--quiet"}, "");
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitCount("", 1, kProgramWait));
        // A copy in a named variable, because the match below points into this string and is read
        // until the end of the round.
        const std::string line = child.lines().front();
        std::smatch match;
        const std::regex format(
            R"(^orvane-localserver listening host=127\.0\.0\.1 http_port=(\d+) tcp_port=(\d+) udp_port=(\d+)$)");
        // The whole line has to match, so extra text fails too. Groups 1 to 3 are the HTTP, TCP
        // and UDP ports.
        ASSERT_TRUE(std::regex_match(line, match, format)) << line;
        const int httpPort = std::stoi(match[1]);
        // Port 0 was asked for, so a number above 0 shows that the port really bound is printed.
        EXPECT_GT(std::stoi(match[2]), 0);
        EXPECT_GT(std::stoi(match[3]), 0);

        const Json::Value select = httpGetJson("127.0.0.1", httpPort, "/zuva/signaling/server/select.do");
        // Clients learn the TCP port from this reply, so it has to be the bound one as well, not
        // the 0 of the command line.
        EXPECT_EQ(std::stoi(match[2]), zuva::json::getInt(select, "socket_port"));
        SessionPeer::Ports ports;
        ports.http = httpPort;
        ports.tcp = std::stoi(match[2]);
        ports.udp = std::stoi(match[3]);
        std::string error;
        auto session = SessionPeer::connect(SignalPeer::Transport::Udp, ports, "u", error);
        ASSERT_TRUE(session) << error;
        EXPECT_EQ(0, zuva::json::getInt(session->join("room1"), "errorcode", -1));

        // The session is still connected and in its room here, so the stop is tried with a live
        // client.
        child.signal(stopSignal);
        ASSERT_TRUE(child.waitExit(kProgramWait));
        EXPECT_EQ(0, child.exitStatus());
        // The check below reads the second line, hence a wait for it even though the program has
        // ended.
        ASSERT_TRUE(child.waitCount("", 2, kProgramWait));
        EXPECT_EQ("orvane-localserver stopped", child.lines().at(1));
    }
}

// The cases are a missing value, ports on either side of the valid range, an unknown option, a
// host given by name, and a media port and host count that do not parse or fit. A child that
// accepted one would go on serving and fail at the wait for its exit, not at the status.
TEST(LocalServerProgram, RefusesBadArguments) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--http-port"},
                                                                                      {"--tcp-port", "70000"},
                                                                                      {"--udp-port", "-1"},
                                                                                      {"--frobnicate"},
                                                                                      {"--host", "localhost"},
                                                                                      {"--media-port", "x"},
                                                                                      {"--media-hosts", "0"}}) {
        zvtest::ChildProcess child(ORVANE_LOCALSERVER_PROGRAM, args, "");
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitExit(kProgramWait)) << args[0];
        EXPECT_NE(0, child.exitStatus()) << args[0];
    }
}

TEST(LocalServerCommandLine, ReadsEveryOption) {
    // One object goes through all the parses below, so a check can also see what an earlier parse
    // left in it.
    LocalServerOptions options;
    std::string error;
    ASSERT_TRUE(parseCommandLine({}, options, error));
    EXPECT_EQ(kDefaultHttpPort, options.httpPort);
    EXPECT_EQ(kDefaultTcpPort, options.tcpPort);
    EXPECT_EQ(kDefaultUdpPort, options.udpPort);
    ASSERT_TRUE(parseCommandLine({"--host", "127.0.0.2", "--http-port", "0", "--tcp-port", "1", "--udp-port", "65535",
                                  "--tcp-only", "--select-path", "/a", "--select-path", "b", "--quiet"},
                                 options, error))
        << error;
    EXPECT_EQ("127.0.0.2", options.host);
    EXPECT_EQ(0, options.httpPort);
    EXPECT_EQ(1, options.tcpPort);
    EXPECT_EQ(65535, options.udpPort);
    EXPECT_FALSE(options.advertiseUdp);
    // A repeated option adds to the list in the order given, and a path without a leading slash is
    // kept as it is.
    EXPECT_EQ((std::vector<std::string>{"/a", "b"}), options.selectPaths);
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.media);
    // Digits followed by other text are refused, not read as 12, and the error names the option.
    EXPECT_FALSE(parseCommandLine({"--udp-port", "12a"}, options, error));
    EXPECT_NE(std::string::npos, error.find("--udp-port"));

    ASSERT_TRUE(parseCommandLine({"--media-port", "18090", "--media-hosts", "3"}, options, error)) << error;
    EXPECT_TRUE(options.media);
    EXPECT_EQ(18090, options.mediaPort);
    EXPECT_EQ(3, options.mediaHosts);
    // For the media port 0 means no media at all, while for the other three ports it is an
    // ordinary accepted value.
    ASSERT_TRUE(parseCommandLine({"--media-port", "0"}, options, error)) << error;
    EXPECT_FALSE(options.media);
    for (const char* hosts : {"0", "17", "two"}) {
        EXPECT_FALSE(parseCommandLine({"--media-hosts", hosts}, options, error)) << hosts;
        EXPECT_NE(std::string::npos, error.find("--media-hosts")) << hosts;
    }
}

TEST(LocalServerCommandLine, SeedIterationsComeFromTheEnvironmentWithinBounds) {
    // A null value stands for an unset variable, and iterations is compared only for accepted
    // cases.
    struct Case {
        const char* value;
        bool accepted;
        int iterations;
    };
    // 1000 and 100000 are the ends of the accepted range; 999 and 100001 lie just outside it.
    for (const Case& c : {Case{nullptr, true, crypto::kPasswordIterations}, Case{"1000", true, 1000},
                          Case{"100000", true, 100000}, Case{"999", false, 0}, Case{"100001", false, 0},
                          Case{"many", false, 0}}) {
        if (c.value) {
            setenv(kSeedIterationsVariable, c.value, 1);
        } else {
            // Also drops a value inherited from the shell that runs the tests, which would hide
            // the default.
            unsetenv(kSeedIterationsVariable);
        }
        LocalServerOptions options;
        std::string error;
        EXPECT_EQ(c.accepted, parseCommandLine({}, options, error)) << (c.value ? c.value : "unset");
        if (c.accepted) {
            EXPECT_EQ(c.iterations, options.web.passwordIterations);
        } else {
            EXPECT_NE(std::string::npos, error.find(kSeedIterationsVariable));
        }
    }
    // The environment is shared by the whole process: with the last value, "many", left in place,
    // later tests that parse a command line would fail.
    unsetenv(kSeedIterationsVariable);
}

TEST(LocalServerCommandLine, ReadsTheTimings) {
    LocalServerOptions options;
    std::string error;
    ASSERT_TRUE(parseCommandLine({}, options, error));
    EXPECT_EQ(std::chrono::milliseconds(30000), options.udpTimings.idleTimeout);
    EXPECT_EQ(std::chrono::milliseconds(5000), options.relayTimings.silenceLimit);
    ASSERT_TRUE(parseCommandLine({"--udp-idle-ms", "700", "--relay-silence-ms", "250"}, options, error)) << error;
    EXPECT_EQ(std::chrono::milliseconds(700), options.udpTimings.idleTimeout);
    EXPECT_EQ(std::chrono::milliseconds(250), options.relayTimings.silenceLimit);
    // Zero, a negative number, trailing text and a number over the upper limit are refused alike
    // for both options.
    for (const char* value : {"0", "-5", "12a", "", "86400001"}) {
        for (const char* option : {"--udp-idle-ms", "--relay-silence-ms"}) {
            EXPECT_FALSE(parseCommandLine({option, value}, options, error)) << option << " " << value;
            EXPECT_NE(std::string::npos, error.find(option)) << error;
        }
    }
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
