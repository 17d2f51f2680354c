/*
 * Keeps one RSA key pair on disk and in memory, and decrypts short messages made with its public
 * half. loadOrCreate comes first: it fills key_ from the private file or with a new key, then
 * writes the public file from key_. While key_ is null, decrypt returns false and publicKeyPem an
 * empty string.
 */
#include "signonkeys.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace orvane {
namespace localserver {

namespace {

std::string openSslError() {
    char text[256] = {0};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

// A missing file reads as an empty string, just like an empty one; loadOrCreate generates a key in
// both cases.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` to a new file with `mode` (replacing an older one).
bool writeFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
    // The text goes to a neighbour in the same folder first, so the rename swaps it in whole and a
    // reader sees the old file or the new one, not half of either.
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot write " + temporary;
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Synced before the rename, so that after a crash the final name does not point at data that
    // never reached the disk.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied here, before the caller
    // frees the BIO.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

SignOnKeys::SignOnKeys() = default;

SignOnKeys::~SignOnKeys() { EVP_PKEY_free(key_); }

bool SignOnKeys::loadOrCreate(const std::string& folder, std::string& error, int bits) {
    const std::string privatePath = folder + "/" + kPrivateKeyFile;
    publicPath_ = folder + "/" + kPublicKeyFile;
    EVP_PKEY_free(key_);
    key_ = nullptr;

    const std::string stored = readFile(privatePath);
    // A file with content that does not parse is an error, not a reason to generate: a new key
    // would no longer match the public half already given out.
    if (!stored.empty()) {
        BIO* bio = BIO_new_mem_buf(stored.data(), static_cast<int>(stored.size()));
        key_ = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!key_) {
            error = privatePath + " holds no usable private key: " + openSslError();
            return false;
        }
    } else {
        key_ = EVP_RSA_gen(static_cast<unsigned>(bits));
        if (!key_) {
            error = "cannot generate the sign-on key: " + openSslError();
            return false;
        }
        BIO* bio = BIO_new(BIO_s_mem());
        const bool ok = PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        const std::string pem = bioText(bio);
        BIO_free(bio);
        if (!ok || !writeFile(privatePath, pem, 0600, error)) {
            // A failed PEM write skips writeFile, which would otherwise have set the message.
            if (error.empty()) error = "cannot write the sign-on key";
            return false;
        }
    }
    // The public half is rewritten on every start, so it always matches the private one.
    return writeFile(publicPath_, publicKeyPem(), 0644, error);
}

std::string SignOnKeys::publicKeyPem() const {
    if (!key_) return std::string();
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    const std::string pem = bioText(bio);
    BIO_free(bio);
    return pem;
}

bool SignOnKeys::decrypt(const std::string& cipher, std::string& plain) const {
    if (!key_ || cipher.empty()) return false;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_, nullptr);
    if (!context) return false;
    bool ok = EVP_PKEY_decrypt_init(context) == 1 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1;
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    // The first call, without an output buffer, only asks for the largest possible size: 512 bytes
    // for a 4096-bit key. The second sets length to the real size, say 40, and the resize below
    // cuts the rest.
    ok = ok && EVP_PKEY_decrypt(context, nullptr, &length, in, cipher.size()) == 1;
    std::string out(length, '\0');
    ok = ok && EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(&out[0]), &length, in, cipher.size()) == 1;
    EVP_PKEY_CTX_free(context);
    // A failed decryption leaves entries in OpenSSL's per-thread queue, where openSslError would
    // later report them as the cause of something else.
    ERR_clear_error();
    if (!ok) return false;
    out.resize(length);
    plain = out;
    return true;
}

}  // namespace localserver
}  // namespace orvane
