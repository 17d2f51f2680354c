/*
 * Writes the body chunk by chunk and feeds the same chunks to an MD5, so nothing is read back from
 * disk. Once the reader returns, the checks run in a fixed order: write and sync, length, digest,
 * then the link to the final name.
 */
#include "bodyfile.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace orvane {
namespace localserver {

BodyFile::Result BodyFile::receive(const httplib::ContentReader& reader, const std::string& path, int64_t length,
                                   const std::string& expectedMd5) {
    Result result;
    const std::string partial = path + kPartialSuffix;
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // This returns without refuse(), because the partial file found here belongs to another
        // writer and must not be removed.
        result.outcome = errno == EEXIST ? Outcome::Busy : Outcome::WriteFailed;
        return result;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool written = digest && EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) == 1;
    reader([&](const char* data, size_t size) {
        result.received += static_cast<int64_t>(size);
        // With length 10 and two chunks of 8, the second raises received to 16 and stops the read
        // unwritten; the outcome is WrongLength.
        if (result.received > length) return false;
        written = written && ::write(fd, data, size) == static_cast<ssize_t>(size) &&
                  EVP_DigestUpdate(digest.get(), data, size) == 1;
        return written;
    });
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    auto refuse = [&](Outcome outcome) {
        std::remove(partial.c_str());
        result.outcome = outcome;
        return result;
    };
    if (!written || !synced) return refuse(Outcome::WriteFailed);
    if (result.received != length) return refuse(Outcome::WrongLength);
    unsigned char md5[EVP_MAX_MD_SIZE];
    unsigned int md5Length = 0;
    if (EVP_DigestFinal_ex(digest.get(), md5, &md5Length) != 1) return refuse(Outcome::WriteFailed);
    result.md5.assign(reinterpret_cast<const char*>(md5), md5Length);
    if (!expectedMd5.empty() && expectedMd5 != result.md5) return refuse(Outcome::WrongDigest);
    const bool linked = ::link(partial.c_str(), path.c_str()) == 0;
    // Saved at once, since remove() may overwrite errno.
    const int linkError = errno;
    std::remove(partial.c_str());
    result.outcome = linked ? Outcome::Stored : linkError == EEXIST ? Outcome::Exists : Outcome::WriteFailed;
    return result;
}

}  // namespace localserver
}  // namespace orvane
