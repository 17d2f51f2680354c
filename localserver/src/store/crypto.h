#pragma once

#include <string>

namespace orvane {
namespace localserver {
namespace crypto {

// Lower-case hexadecimal digests.
std::string md5Hex(const std::string& bytes);
std::string sha256Hex(const std::string& bytes);
// Bytes as lower-case hexadecimal digits.
std::string toHex(const std::string& bytes);
// Lower-case hexadecimal digits back to bytes; false on an odd length or any other character.
bool fromHex(const std::string& hex, std::string& bytes);
// The digest of a whole file; empty when it cannot be read.
std::string sha256FileHex(const std::string& path);

// Standard alphabet with padding. decode returns false on anything that is not Base64.
std::string base64Encode(const std::string& bytes);
bool base64Decode(const std::string& text, std::string& bytes);

// `bytes` random bytes from the system's generator, as lower-case hex (2 * bytes digits).
std::string randomHex(size_t bytes);

// Compares without stopping at the first difference, so timing tells nothing about a secret.
bool sameSecret(const std::string& a, const std::string& b);

// Salted password hashes: PBKDF2-HMAC-SHA256. The iteration count is stored beside each hash,
// so a later change of kPasswordIterations leaves old hashes valid.
constexpr int kPasswordIterations = 100000;
struct PasswordHash {
    std::string saltHex;
    std::string hashHex;
    int iterations = 0;
};
PasswordHash hashPassword(const std::string& password, int iterations = kPasswordIterations);
bool passwordMatches(const std::string& password, const PasswordHash& stored);

}  // namespace crypto
}  // namespace localserver
}  // namespace orvane
