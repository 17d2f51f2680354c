#pragma once

#include <string>
#include <vector>

#include "localserver.h"

namespace orvane {
namespace localserver {

// Ports the program uses when none is given (a client set up for this machine finds it there).
constexpr int kDefaultHttpPort = 18080;
constexpr int kDefaultTcpPort = 18081;
constexpr int kDefaultUdpPort = 18082;
constexpr int kDefaultUploadPort = 18083;
// The signing salt comes from this environment variable when it is set (never from the command line).
constexpr const char* kSigningSaltVariable = "ORVANE_SIGNING_SALT";
// Hash iterations of the demo accounts seeded into a new data folder (1000 up to the default):
// test programs that start hundreds of fresh servers set it lower, a person's server never does.
constexpr const char* kSeedIterationsVariable = "ORVANE_SEED_PASSWORD_ITERATIONS";

// Reads `orvane-localserver [--host 127.0.0.1] [--http-port N] [--tcp-port N] [--udp-port N]
// [--tcp-only] [--select-path /path]... [--quiet] [--media-port N] [--media-hosts N]
// [--data-dir DIR [--upload-port N] [--backup-host ADDR] [--no-docs] [--docs-warm]] [--udp-idle-ms N]
// [--relay-silence-ms N]` over the program's defaults.
// Returns false with a message on bad input.
bool parseCommandLine(const std::vector<std::string>& args, LocalServerOptions& options, std::string& error);
std::string usageText();

}  // namespace localserver
}  // namespace orvane
