/*
 * Produces the Authorization value for a PUT to the object store. authorization joins the verb,
 * MD5, type, date and path into one message, signs it through hmacSha1 with the secret, and turns
 * the raw digest into text through base64. The caller makes the date and the MD5 beforehand, and
 * must send the same strings as request headers, or the signature covers other text than the
 * request. Nothing is kept between calls.
 */
#pragma once

// The object store's signature as its client makes it, written from the protocol (HMAC-SHA1 over
// the request's lines, Base64) for the tests of the store; checked against openssl's command.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>
#include <string>

namespace storesigner {

inline std::string hmacSha1(const std::string& key, const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &length);
    // The digest is binary and may hold zero bytes, so the string takes the length HMAC reported,
    // 20 for SHA-1.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

inline std::string md5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock ends its output with a NUL that its result does not count. A 20-byte digest
    // needs 4 * 7 + 1 = 29 bytes, and the resize leaves 28.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

inline std::string httpDate(time_t when) {
    char text[64];
    struct tm parts;
    gmtime_r(&when, &parts);
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// The Authorization value of a PUT of `name`.
inline std::string authorization(const std::string& keyId, const std::string& secret, const std::string& bucket,
                                 const std::string& contentMd5, const std::string& contentType, const std::string& date,
                                 const std::string& name) {
    const std::string message = "PUT\n" + contentMd5 + "\n" + contentType + "\n" + date + "\n/" + bucket + "/" + name;
    return "OSS " + keyId + ":" + base64(hmacSha1(secret, message));
}

}  // namespace storesigner
