/*
 * Thin layer over OpenSSL for digests, text encodings, random bytes and password hashes. Binary
 * data travels in std::string and is turned into hex for storage or display. Functions that return
 * text report failure as an empty string, while the decoders return false. Password hashing builds
 * on the rest: a random salt is kept as hex, decoded again for PBKDF2, and the results are
 * compared as hex.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <memory>
#include <vector>

namespace orvane {
namespace localserver {
namespace crypto {

namespace {

// May change without harm to stored hashes, because each is checked with the salt saved beside it.
constexpr size_t kPasswordSaltBytes = 16;
// Changing this stops stored hashes from matching, since a hash of another length compares as
// different.
constexpr size_t kPasswordHashBytes = 32;
constexpr size_t kFileChunkBytes = 64 * 1024;

std::string toHex(const unsigned char* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xA7 becomes "a7".
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0x0f]);
    }
    return hex;
}

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string digestHex(const EVP_MD* type, const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr) != 1) return std::string();
    return toHex(digest, length);
}

}  // namespace

// Upper-case digits are refused too. An odd length leaves `bytes` untouched, while a bad digit
// leaves the pairs decoded before it, so the output counts only when this returns true.
bool fromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

std::string toHex(const std::string& bytes) {
    return toHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string md5Hex(const std::string& bytes) { return digestHex(EVP_md5(), bytes); }

std::string sha256Hex(const std::string& bytes) { return digestHex(EVP_sha256(), bytes); }

std::string sha256FileHex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::string();
    std::vector<char> chunk(kFileChunkBytes);
    // The last read usually comes up short and sets the stream's fail state, yet gcount() still
    // tells how much arrived. Hashing that tail inside the loop body keeps the end of the file in
    // the digest.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(got)) != 1) {
            return std::string();
        }
    }
    // End of file sets eof and fail, which is the normal way out; only bad() marks a real read
    // error.
    if (in.bad()) return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::string();
    return toHex(digest, length);
}

std::string base64Encode(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends. Four bytes need 8 + 1; the resize below cuts the NUL off again.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

bool base64Decode(const std::string& text, std::string& bytes) {
    if (text.size() % 4 != 0) return false;
    // EVP_DecodeBlock tolerates whitespace at the ends, so it is refused here; the padding count
    // below also relies on '=' being the very last characters.
    for (char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                             c == '/' || c == '=';
        if (!allowed) return false;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) return false;
    // DecodeBlock counts padding as zero bytes; drop them.
    size_t padding = 0;
    if (!text.empty() && text[text.size() - 1] == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    // "TWE=" decodes to 3 bytes with one padding character, which leaves the 2 bytes "Ma".
    out.resize(static_cast<size_t>(length) - padding);
    // Assigned only at the end, so a refused text leaves the caller's value as it was.
    bytes = out;
    return true;
}

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (bytes > 0 && RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) return std::string();
    return toHex(buffer.data(), buffer.size());
}

bool sameSecret(const std::string& a, const std::string& b) {
    // The size test comes first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

std::string pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[kPasswordHashBytes];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1) {
        return std::string();
    }
    return toHex(out, sizeof out);
}

}  // namespace

PasswordHash hashPassword(const std::string& password, int iterations) {
    PasswordHash hash;
    hash.saltHex = randomHex(kPasswordSaltBytes);
    hash.iterations = iterations;
    std::string salt;
    fromHex(hash.saltHex, salt);
    // PBKDF2 gets the raw salt bytes, not their hex text; passwordMatches() has to decode the salt
    // the same way.
    hash.hashHex = pbkdf2(password, salt, iterations);
    return hash;
}

bool passwordMatches(const std::string& password, const PasswordHash& stored) {
    std::string salt;
    // pbkdf2() returns an empty string on failure, which would equal an empty stored hash;
    // refusing that hash here keeps such a pair from matching. A default PasswordHash fails on its
    // zero iterations.
    if (stored.iterations <= 0 || !fromHex(stored.saltHex, salt) || stored.hashHex.empty()) return false;
    return sameSecret(pbkdf2(password, salt, stored.iterations), stored.hashHex);
}

}  // namespace crypto
}  // namespace localserver
}  // namespace orvane
