/*
 * Turns the argument list and a few environment variables into the options the server runs with.
 * The defaults are written first, the arguments are then walked once from left to right, and the
 * environment is read last, after the one check that needs two options together. The number
 * helpers test digits and range before they store anything, so a refused value leaves its option
 * as it was. The first problem ends the parse with a message, but options read before it are
 * already written, so they are meaningful only when the result is true.
 */
#include "commandline.h"

#include <chrono>
#include <cstdlib>

#include "store/crypto.h"

namespace orvane {
namespace localserver {

namespace {

// Each character must be a digit, so signs and blanks are refused, while leading zeros pass:
// "00080" gives 80. On false, port keeps its old value.
bool parsePort(const std::string& text, int& port) {
    // Five digits are enough for 65535, and the largest text let through, "99999", still fits an
    // int, so atoi cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const int value = std::atoi(text.c_str());
    // Five digits still let 65536 to 99999 through, and they stop here. Zero passes; the caller
    // decides what it means.
    if (value > 65535) return false;
    port = value;
    return true;
}

// A period in milliseconds: 1 to 86400000.
bool parseMilliseconds(const std::string& text, std::chrono::milliseconds& period) {
    // Eight digits are enough for 86400000 and keep the number inside a 32-bit long.
    if (text.empty() || text.size() > 8) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const long value = std::atol(text.c_str());
    // The upper end is one day: 24 * 60 * 60 * 1000 = 86400000. "0" passes the digit test and is
    // refused here.
    if (value < 1 || value > 86400000) return false;
    period = std::chrono::milliseconds(value);
    return true;
}

}  // namespace

// The defaults and limits in this text are typed in by hand, so a change to a constant in the
// header or to a range check needs the same change here.
std::string usageText() {
    return "usage: orvane-localserver [--host 127.0.0.1] [--http-port N] [--tcp-port N] [--udp-port N]\n"
           "                          [--tcp-only] [--select-path /path]... [--quiet]\n"
           "                          [--media-port N] [--media-hosts N]\n"
           "                          [--data-dir DIR [--upload-port N] [--backup-host ADDR]\n"
           "                                          [--no-docs] [--docs-warm]]\n"
           "                          [--udp-idle-ms N] [--relay-silence-ms N]\n"
           "  ports default to 18080 (http), 18081 (tcp), 18082 (udp); 0 picks a free one. The ports in\n"
           "  use are printed on start as\n"
           "  \"orvane-localserver listening host=H http_port=N tcp_port=N udp_port=N\".\n"
           "  --media-port N starts media relays on that UDP port (0, the default: no media) on\n"
           "  127.0.0.1 .. 127.0.0.<--media-hosts, default 1>; the line then ends in\n"
           "  \" media_port=N media_hosts=N\".\n"
           "  --data-dir DIR starts the web services (web API, sign-on, upload store) with their state in\n"
           "  DIR; the line then ends in \" upload_port=N\" (--upload-port, default 18083, 0 a free one).\n"
           "  The document services (conversion, pages) run with them; --no-docs leaves them out,\n"
           "  --docs-warm starts their LibreOffice worker at once instead of with the first job, and adds\n"
           "  teacher1's two demo documents (a presentation, a PDF) when missing.\n"
           "  --backup-host ADDR adds an address that answers as the backup API host on the HTTP port.\n"
           "  --udp-idle-ms N ends a silent UDP signalling conversation after N ms (default 30000);\n"
           "  --relay-silence-ms N makes the relays forget a silent publisher or player after N ms\n"
           "  (default 5000). Tests shorten them.\n"
           "  The signing salt is read from $ORVANE_SIGNING_SALT when set.\n"
           "  $ORVANE_SEED_PASSWORD_ITERATIONS (1000 to 100000) hashes the demo accounts of a new data\n"
           "  folder with fewer iterations (tests).\n";
}

bool parseCommandLine(const std::vector<std::string>& args, LocalServerOptions& options, std::string& error) {
    // These fields are overwritten whatever the caller put there; options not set here keep the
    // caller's values unless an argument or variable replaces them.
    options.httpPort = kDefaultHttpPort;
    options.tcpPort = kDefaultTcpPort;
    options.udpPort = kDefaultUdpPort;
    options.web.uploadPort = kDefaultUploadPort;
    // The document services come with the web services; LibreOffice starts with the first job
    // unless --docs-warm asks for it at once.
    options.docs.enabled = true;
    options.docs.warmAtStart = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // A new option that takes a value must be added to this list and also get its own branch
        // below, or it lands in the final else, which treats it as a port.
        if (arg == "--host" || arg == "--http-port" || arg == "--tcp-port" || arg == "--udp-port" ||
            arg == "--select-path" || arg == "--media-port" || arg == "--media-hosts" || arg == "--data-dir" ||
            arg == "--upload-port" || arg == "--backup-host" || arg == "--udp-idle-ms" || arg == "--relay-silence-ms") {
            if (!hasValue) {
                error = arg + " needs a value";
                return false;
            }
            // Stepping i here consumes the value, so the loop does not read it as an option of its
            // own. An option given twice keeps its last value, except --select-path, which
            // collects them all.
            const std::string& value = args[++i];
            if (arg == "--host") {
                options.host = value;
            } else if (arg == "--select-path") {
                options.selectPaths.push_back(value);
            } else if (arg == "--data-dir") {
                options.web.dataDir = value;
            } else if (arg == "--backup-host") {
                options.web.backupHost = value;
            } else if (arg == "--udp-idle-ms" || arg == "--relay-silence-ms") {
                // A reference to the chosen field lets both options share one check and one
                // message.
                std::chrono::milliseconds& period =
                    arg == "--udp-idle-ms" ? options.udpTimings.idleTimeout : options.relayTimings.silenceLimit;
                if (!parseMilliseconds(value, period)) {
                    error = arg + " takes milliseconds from 1 to 86400000, not \"" + value + "\"";
                    return false;
                }
            } else if (arg == "--media-hosts") {
                int hosts = 0;
                // parsePort serves here as a plain reader of small numbers; the tighter range is
                // checked afterwards. The local variable keeps a number such as 0 out of
                // options.mediaHosts.
                if (!parsePort(value, hosts) || hosts < 1 || hosts > MediaService::kMaxHosts) {
                    error = arg + " takes a number from 1 to " + std::to_string(MediaService::kMaxHosts) + ", not \"" +
                            value + "\"";
                    return false;
                }
                options.mediaHosts = hosts;
            } else if (arg == "--media-port") {
                if (!parsePort(value, options.mediaPort)) {
                    error = arg + " takes a port number from 0 to 65535, not \"" + value + "\"";
                    return false;
                }
                // The flag follows the last --media-port given: 7000 and then 0 leaves media off.
                // --media-hosts alone does not turn it on.
                options.media = options.mediaPort != 0;
            } else {
                // --udp-port is the case left over at the end of this chain.
                int& port = arg == "--http-port"     ? options.httpPort
                            : arg == "--tcp-port"    ? options.tcpPort
                            : arg == "--upload-port" ? options.web.uploadPort
                                                     : options.udpPort;
                if (!parsePort(value, port)) {
                    error = arg + " takes a port number from 0 to 65535, not \"" + value + "\"";
                    return false;
                }
            }
        } else if (arg == "--tcp-only") {
            options.advertiseUdp = false;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--no-docs") {
            options.docs.enabled = false;
        } else if (arg == "--docs-warm") {
            options.docs.warmAtStart = true;
            options.docs.demoDocuments = true;
        } else {
            error = "unknown argument \"" + arg + "\"";
            return false;
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (options.web.dataDir.empty() && !options.web.backupHost.empty()) {
        error = "--backup-host needs --data-dir (the web services)";
        return false;
    }
    // The object store's credentials come from the environment, never the command line.
    if (const char* id = std::getenv("ORVANE_STORE_KEY_ID")) {
        // A variable that is set but empty counts as unset, here and for the next three, so it
        // cannot wipe out a value already in the options.
        if (*id) options.docs.store.keyId = id;
    }
    if (const char* secret = std::getenv("ORVANE_STORE_KEY_SECRET")) {
        if (*secret) options.docs.store.keySecret = secret;
    }
    if (const char* bucket = std::getenv("ORVANE_STORE_BUCKET")) {
        if (*bucket) options.docs.store.bucket = bucket;
    }
    if (const char* salt = std::getenv(kSigningSaltVariable)) {
        if (*salt) options.web.signingSalt = salt;
    }
    if (const char* text = std::getenv(kSeedIterationsVariable)) {
        const int iterations = std::atoi(text);
        // Text that does not start with a number comes out of atoi as 0 and is refused by the
        // lower bound. That includes an empty value, which is an error here rather than being
        // ignored.
        if (iterations < 1000 || iterations > crypto::kPasswordIterations) {
            error = std::string(kSeedIterationsVariable) + " takes a number from 1000 to " +
                    std::to_string(crypto::kPasswordIterations) + ", not \"" + text + "\"";
            return false;
        }
        options.web.passwordIterations = iterations;
    }
    return true;
}

}  // namespace localserver
}  // namespace orvane
