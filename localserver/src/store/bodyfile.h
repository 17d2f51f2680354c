#pragma once

#include <cstdint>
#include <string>

namespace httplib {
class ContentReader;
}  // namespace httplib

namespace orvane {
namespace localserver {

// A request body streamed into a file of the data folder: no more of it is held in memory than the
// chunk at hand. The body goes to "<path>.part", created exclusively (a second writer of the name is
// refused meanwhile), takes exactly `length` bytes, is synced, and becomes `path` by link(), which
// never replaces a file stored meanwhile. Whatever is refused leaves no file behind.
class BodyFile {
public:
    static constexpr const char* kPartialSuffix = ".part";

    enum class Outcome {
        Stored,
        Busy,         // another body is being written to the name
        Exists,       // the name holds a file already
        WrongLength,  // more or fewer bytes than `length`
        WrongDigest,  // the bytes' MD5 is not the one expected
        WriteFailed,
    };
    struct Result {
        Outcome outcome = Outcome::WriteFailed;
        int64_t received = 0;
        std::string md5;  // the 16 bytes of the body's MD5 (Stored and WrongDigest)
    };

    // Reads the body through `reader` into `path`. `expectedMd5` (16 bytes) is compared before the
    // file becomes `path`; empty: not checked.
    static Result receive(const httplib::ContentReader& reader, const std::string& path, int64_t length,
                          const std::string& expectedMd5 = std::string());
};

}  // namespace localserver
}  // namespace orvane
