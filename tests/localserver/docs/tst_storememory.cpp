// The object store's PUT as the program runs it, measured from outside: a 60 MiB body that is
// refused is never read into the server's memory, and a signed one streams to its file.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>

#include "childprocess.h"
#include "procfigures.h"
#include "storesigner.h"
#include "tempdir.h"
#include "web/signonkeys.h"

namespace orvane {
namespace localserver {
namespace {

const char* const kKeyId = "MEMORYKEYID01234";
const char* const kSecret = "memorysecretof30lettersanddigi";
const char* const kBucket = "memory-bucket";
constexpr size_t kBodyBytes = 60u << 20;
constexpr size_t kChunkBytes = 256u << 10;

// A body of `size` bytes in chunks: random bytes from a fixed seed (the same each time it is made)
// or zeros (no line end anywhere, the worst case for a reader that reads lines).
class Body {
public:
    Body(size_t size, bool random) : size_(size), random_(random) {}

    void write(size_t offset, httplib::DataSink& sink) {
        std::string chunk(std::min(kChunkBytes, size_ - offset), '\0');
        if (random_) fill(offset, chunk);
        sink.write(chunk.data(), chunk.size());
    }
    // The bytes at `offset` (chunk-aligned), as write() sends them.
    void fill(size_t offset, std::string& chunk) {
        std::mt19937_64 generator(offset);
        for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
            const uint64_t value = generator();
            std::memcpy(&chunk[i], &value, 8);
        }
    }
    size_t size() const { return size_; }

private:
    size_t size_;
    bool random_;
};

class StoreMemory : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.file("data"));
        SignOnKeys keys;
        std::string error;
        ASSERT_TRUE(keys.loadOrCreate(folder.file("data"), error, 1024)) << error;
        setenv("ORVANE_STORE_KEY_ID", kKeyId, 1);
        setenv("ORVANE_STORE_KEY_SECRET", kSecret, 1);
        setenv("ORVANE_STORE_BUCKET", kBucket, 1);
        setenv("ORVANE_SEED_PASSWORD_ITERATIONS", "1000", 1);
        program.reset(new zvtest::ChildProcess(ORVANE_LOCALSERVER_PROGRAM,
                                               {"--http-port", "0", "--tcp-port", "0", "--udp-port", "0",
                                                "--upload-port", "0", "--data-dir", folder.file("data"), "--quiet"},
                                               folder.file("server.err")));
        ASSERT_TRUE(program->started());
        const std::string line = program->waitLine("orvane-localserver listening", std::chrono::seconds(60));
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line, match, std::regex(R"( upload_port=(\d+))"))) << line;
        uploadPort = std::stoi(match[1]);
    }

    void TearDown() override {
        if (program) program->signal(SIGTERM);
        program.reset();
    }

    // A PUT of `body` under `name`; `authorization` empty: unsigned.
    httplib::Result put(const std::string& name, Body& body, const std::string& authorization) {
        httplib::Headers headers = {{"Date", date}};
        if (!authorization.empty()) headers.emplace("Authorization", authorization);
        httplib::Client client("127.0.0.1", uploadPort);
        client.set_write_timeout(60, 0);
        client.set_read_timeout(60, 0);
        return client.Put(("/" + name).c_str(), headers, body.size(),
                          [&body](size_t offset, size_t, httplib::DataSink& sink) {
                              body.write(offset, sink);
                              return true;
                          },
                          "image/png");
    }
    std::string signature(const std::string& name) const {
        return storesigner::authorization(kKeyId, kSecret, kBucket, "", "image/png", date, name);
    }
    // How far the server's memory rose above where it was before `action`, in KiB.
    long growthKiB(const std::function<void()>& action) {
        const pid_t pid = program->processId();
        EXPECT_TRUE(zvproc::resetPeak(pid));
        const long before = zvproc::statusKiB(pid, "VmRSS");
        action();
        return zvproc::statusKiB(pid, "VmHWM") - before;
    }

    // One date for every request of a case: a signature made in one second and sent in the next
    // would not match. The server takes dates within 15 minutes of its clock.
    const std::string date = storesigner::httpDate(time(nullptr));
    zvtest::TempDir folder;
    std::unique_ptr<zvtest::ChildProcess> program;
    int uploadPort = 0;
};

TEST_F(StoreMemory, RefusedBodiesAreNotReadAndASignedOneStreamsToItsFile) {
    // Warm: the workers and their buffers exist before anything is measured.
    Body small(1024, true);
    const std::string warm = "00000000000000000000000000000001.png";
    ASSERT_EQ(200, put(warm, small, signature(warm))->status);

    const struct {
        const char* what;
        std::string authorization;
    } refused[] = {{"unsigned", ""},
                   {"wrongly signed", storesigner::authorization(kKeyId, "notthesecret", kBucket, "", "image/png",
                                                                 storesigner::httpDate(time(nullptr)), "x")}};
    const std::string name = "11111111111111111111111111111111.png";
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        Body zeros(kBodyBytes, false);
        int status = 0;
        const long growth = growthKiB([&] {
            auto reply = put(name, zeros, r.authorization);
            status = reply ? reply->status : 0;
        });
        // The refusal ends the connection while the body is still coming: the client sees the
        // 403 or, sending still, the end of the connection (0).
        EXPECT_TRUE(status == 403 || status == 0) << status;
        EXPECT_LT(growth, 8 * 1024);
        EXPECT_FALSE(std::filesystem::exists(folder.file("data/uploads/" + name)));
        EXPECT_FALSE(std::filesystem::exists(folder.file("data/uploads/" + name + ".part")));
    }

    Body random(kBodyBytes, true);
    int status = 0;
    const long growth = growthKiB([&] {
        auto reply = put(name, random, signature(name));
        status = reply ? reply->status : 0;
    });
    EXPECT_EQ(200, status);
    EXPECT_LT(growth, 16 * 1024);
    // Byte for byte.
    std::ifstream stored(folder.file("data/uploads/" + name), std::ios::binary);
    ASSERT_TRUE(stored);
    std::string expected(kChunkBytes, '\0');
    std::string actual(kChunkBytes, '\0');
    for (size_t offset = 0; offset < kBodyBytes; offset += kChunkBytes) {
        random.fill(offset, expected);
        stored.read(&actual[0], static_cast<std::streamsize>(kChunkBytes));
        ASSERT_EQ(static_cast<std::streamsize>(kChunkBytes), stored.gcount()) << offset;
        ASSERT_TRUE(expected == actual) << "differs in the chunk at " << offset;
    }
    EXPECT_EQ(EOF, stored.peek());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
