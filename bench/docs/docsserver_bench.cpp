// Prints the document services' figures as the server program gives them to its clients: the time
// from the first conversion ask to the answer with all page images for a 3-slide and a 30-slide
// presentation (warm LibreOffice that has converted one presentation, the ask repeated every 20 ms), and the server's
// memory while three 60 MiB object-store PUTs come in at once, refused (unsigned) and stored (signed). Each program
// named on the command line is measured in turn (a build before a change and one after, in one run); without one, the
// program built beside this one.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "benchdocuments.h"
#include "docs/childprocess.h"
#include "procfigures.h"
#include "web/signonkeys.h"

using namespace orvane::localserver;
using Clock = std::chrono::steady_clock;

namespace {

// start() passes this key pair and the bucket name to the server program through its environment,
// and authorization() signs with the same values, so both sides agree on them.
const char* const kKeyId = "BENCHKEYID012345";
const char* const kSecret = "benchsecretof30lettersanddigit";
const char* const kBucket = "bench-bucket";
constexpr size_t kPutBytes = 60u << 20;
constexpr int kConcurrentPuts = 3;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The month and day names follow the C locale, which stays in force because nothing here calls
// setlocale, so the text has the English form that HTTP dates require.
std::string httpDate() {
    char text[64];
    const time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Builds the object-store signature: HMAC-SHA1 over the verb, an empty Content-MD5 line, the
// content type, the date and the resource path. The type and date must be exactly those put()
// sends, or the signature will not match the request.
std::string authorization(const std::string& date, const std::string& name) {
    const std::string message = "PUT\n\nimage/png\n" + date + "\n/" + kBucket + "/" + name;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), kSecret, static_cast<int>(strlen(kSecret)), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &length);
    // A SHA-1 digest has 20 bytes, so this reserves 4 * 7 + 1 = 29: 28 Base64 characters and the
    // NUL that EVP_EncodeBlock writes. The resize then cuts the text to the returned 28.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), digest, length)));
    return std::string("OSS ") + kKeyId + ":" + text;
}

// A PUT of `size` zero bytes (streamed, never held whole) under `name`; the HTTP status or 0.
int put(int port, const std::string& name, size_t size, bool sign, const std::string* bytes = nullptr) {
    // Taken once, because the header and the signature must carry the same text even if the second
    // changes in between.
    const std::string date = httpDate();
    httplib::Headers headers = {{"Date", date}};
    if (sign) headers.emplace("Authorization", authorization(date, name));
    httplib::Client client("127.0.0.1", port);
    client.set_write_timeout(120, 0);
    client.set_read_timeout(120, 0);
    const std::string zeros(256 << 10, '\0');
    auto reply = client.Put(("/" + name).c_str(), headers, size,
                            [&](size_t offset, size_t, httplib::DataSink& sink) {
                                const std::string& source = bytes ? *bytes : zeros;
                                // httplib calls this again with a growing offset until `size`
                                // bytes are written. Zeros go out in pieces of 256 KiB, so 60 MiB
                                // takes 240 calls, and a 1024-byte PUT is cut to 1024. With
                                // `bytes` the whole rest is offered at once, so `size` must equal
                                // its length.
                                const size_t chunk = std::min(bytes ? size - offset : zeros.size(), size - offset);
                                sink.write(source.data() + (bytes ? offset : 0), chunk);
                                return true;
                            },
                            "image/png");
    return reply ? reply->status : 0;
}

// Sends a GET without a form and a POST with one. No reply gives a null value whose members read
// as 0 or an empty string, so start() goes on polling while conversionSeconds() gives up.
Json::Value getJson(int port, const std::string& path, const std::string& form = std::string()) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    auto reply =
        form.empty() ? client.Get(path.c_str()) : client.Post(path.c_str(), form, "application/x-www-form-urlencoded");
    Json::Value parsed;
    if (reply) zuva::json::parse(reply->body, parsed);
    return parsed;
}

struct Server {
    ChildProcess process;
    int httpPort = 0;
    int uploadPort = 0;
};

bool start(const std::string& program, const std::string& folder, Server& server, std::string& error) {
    std::filesystem::create_directories(folder);
    // The keys are set up in the same folder that the program gets as --data-dir, before it is
    // launched.
    SignOnKeys keys;
    if (!keys.loadOrCreate(folder, error, 1024)) return false;
    ChildProcess::Launch launch;
    // Port 0 lets the system pick free ports, so the real numbers are known only from the line the
    // program prints, which is why its output is piped.
    launch.argv = {program,         "--http-port", "0",          "--tcp-port", "0",       "--udp-port", "0",
                   "--upload-port", "0",           "--data-dir", folder,       "--quiet", "--docs-warm"};
    launch.environment = {std::string("ORVANE_STORE_KEY_ID=") + kKeyId,
                          std::string("ORVANE_STORE_KEY_SECRET=") + kSecret,
                          std::string("ORVANE_STORE_BUCKET=") + kBucket, "ORVANE_SEED_PASSWORD_ITERATIONS=1000"};
    launch.pipeOut = true;
    if (!server.process.start(launch, error)) return false;
    std::string line;
    bool timedOut = false;
    if (!server.process.readLine(std::chrono::milliseconds(60000), line, timedOut)) {
        error = "no listening line";
        return false;
    }
    std::smatch match;
    // The upload port must follow the HTTP port on the same line: "http_port=41000 tcp_port=41001
    // upload_port=41003" gives 41000 and 41003.
    if (!std::regex_search(line, match, std::regex(R"(http_port=(\d+).* upload_port=(\d+))"))) {
        error = "listening line: " + line;
        return false;
    }
    server.httpPort = std::stoi(match[1]);
    server.uploadPort = std::stoi(match[2]);
    // Warm: LibreOffice has started.
    const auto began = Clock::now();
    while (getJson(server.httpPort, "/admin/docs")["worker"]["starts"].asInt() < 1) {
        if (secondsSince(began) > 180) {
            error = "LibreOffice did not start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Seconds from the first ask to the answer with every page image; negative on a failure.
double conversionSeconds(const Server& server, const std::string& file, int& pages) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static int count = 0;
    char name[64];
    // The counter runs on across calls and programs, so each upload gets a new name; the first is
    // 28 zeros followed by 5001.
    std::snprintf(name, sizeof name, "%032x.pptx", ++count + 0x5000);
    if (put(server.uploadPort, name, bytes.size(), true, &bytes) != 200) return -1;
    // The address is put in unescaped, which works because it holds no '&', '+' or '%' that form
    // decoding would change.
    const std::string form = "download_url=http://127.0.0.1:" + std::to_string(server.uploadPort) + "/" + name +
                             "&source_type=ppt&target_type=jpg";
    // The clock starts after the upload, so storing the file is not part of the figure.
    const auto began = Clock::now();
    for (;;) {
        const Json::Value answer = getJson(server.httpPort, "/zuva/common/task/transfer.do", form);
        const std::string code = answer["code"].asString();
        // "1" means done and "0" means still converting; anything else, a missing reply included,
        // ends the wait with -1. Because of the pause between asks, the time can be some 20 ms
        // above the real one.
        if (code == "1") {
            pages = static_cast<int>(answer["data"]["file_transfer_result"].size());
            return secondsSince(began);
        }
        if (code != "0" || secondsSince(began) > 300) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The server's peak and settled memory growth (MiB) over three PUTs at once.
void concurrentPuts(const Server& server, bool sign, const std::string& prefix, double& peakMiB, double& afterMiB,
                    std::string& statuses) {
    const pid_t pid = server.process.pid();
    // VmHWM is a high-water mark, so without this reset the peak could come from the conversions
    // or an earlier batch. The baseline is read next, before any sender starts.
    zvproc::resetPeak(pid);
    const long before = zvproc::statusKiB(pid, "VmRSS");
    std::vector<std::thread> senders;
    // Sized before the threads start and never resized; each thread writes only its own element,
    // so no lock is needed.
    std::vector<int> results(kConcurrentPuts, 0);
    for (int i = 0; i < kConcurrentPuts; ++i) {
        senders.emplace_back([&, i] {
            // The digit makes the names differ within a batch and the prefix between batches: "a"
            // and 31 ones make 32 characters. With one digit per sender, kConcurrentPuts can be at
            // most 10.
            results[i] = put(server.uploadPort, prefix + std::string(31, "0123456789"[i]) + ".png", kPutBytes, sign);
        });
    }
    for (auto& sender : senders) sender.join();
    // Gives the server half a second to release memory before the settled figure is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The figures are growth over the baseline in KiB turned into MiB: 100000 before and 161440 at
    // the peak give 60.0. The settled figure can be negative if the server shrinks.
    peakMiB = (zvproc::statusKiB(pid, "VmHWM") - before) / 1024.0;
    afterMiB = (zvproc::statusKiB(pid, "VmRSS") - before) / 1024.0;
    statuses.clear();
    for (int status : results) statuses += (statuses.empty() ? "" : " ") + std::to_string(status);
}

}  // namespace

int main(int argc, char** argv) {
    // A refused PUT's connection ends while the body is still being sent.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> programs(argv + 1, argv + argc);
    if (programs.empty()) programs.push_back(ORVANE_LOCALSERVER_PROGRAM);
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/docsserverbench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    if (!makeBenchDocuments(folder + "/in")) return 1;
    std::string error;
    std::printf(
        "| server | 3 slides to all images | 30 slides to all images | 3 unsigned 60 MiB PUTs: peak / after "
        "| 3 signed 60 MiB PUTs: peak / after |\n|---|---|---|---|---|\n");
    int run = 0;
    for (const std::string& program : programs) {
        Server server;
        // Each program gets a data folder of its own, data1, data2 and so on, while the
        // presentations in /in are shared.
        if (!start(program, folder + "/data" + std::to_string(++run), server, error)) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 1;
        }
        // The first job also loads the presentation filters: a 20-slide one goes first, unmeasured.
        int pages3 = 0, pages30 = 0;
        conversionSeconds(server, folder + "/in/deck20.pptx", pages3);
        const double three = conversionSeconds(server, folder + "/in/deck3.pptx", pages3);
        const double thirty = conversionSeconds(server, folder + "/in/deck30.pptx", pages30);
        double refusedPeak = 0, refusedAfter = 0, storedPeak = 0, storedAfter = 0;
        std::string refused, stored;
        // Warm: the store's workers have served a request.
        put(server.uploadPort, "00000000000000000000000000000000.png", 1024, true);
        concurrentPuts(server, false, "a", refusedPeak, refusedAfter, refused);
        concurrentPuts(server, true, "b", storedPeak, storedAfter, stored);
        // A failed conversion shows as -1.00 s, and the PUT statuses in brackets tell whether a
        // batch was really refused or stored.
        std::printf("| %s | %.2f s (%d) | %.2f s (%d) | %.1f / %.1f MiB (%s) | %.1f / %.1f MiB (%s) |\n",
                    program.c_str(), three, pages3, thirty, pages30, refusedPeak, refusedAfter, refused.c_str(),
                    storedPeak, storedAfter, stored.c_str());
        std::fflush(stdout);
        // The server is asked to end and gets 30 s before it is killed, so that it does not run
        // beside the next program's measurement.
        kill(server.process.pid(), SIGTERM);
        int status = 0;
        if (!server.process.wait(std::chrono::milliseconds(30000), status)) server.process.kill();
    }
    std::filesystem::remove_all(folder);
    return 0;
}
