// Stand-in of the recorded-video uploader: it uploads nothing, it only records each start so that the
// client's hand-off can be checked. Every start appends one line to the file named by
// ZVVIDEOUPLOAD_RECORD, or to "ZvVideoUpload.calls" beside the program: the number of arguments, each
// argument, then "token-sha256=" and the SHA-256 (hex) of the session token the client put in
// ORVANE_UPLOAD_SESSION (empty when none came). The token itself is never written down.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "startrecord.h"

namespace {

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "?";
    std::string hex;
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    const char* token = std::getenv("ORVANE_UPLOAD_SESSION");
    const std::string tokenHash = token != nullptr && token[0] != '\0' ? sha256Hex(token) : std::string();
    return zvprograms::appendStartRecord("ZVVIDEOUPLOAD_RECORD", "ZvVideoUpload.calls",
                                         zvprograms::argumentLine(argc, argv) + "\ttoken-sha256=" + tokenHash + "\n")
               ? 0
               : 1;
}
