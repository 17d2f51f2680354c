#pragma once

#include <QString>

// The rules a downloaded client package must pass before anything uses it: where it may come from,
// what it may be called on disk, and that its size and SHA-256 are the ones the web API named.
namespace updatepackage {

enum class Problem {
    None,
    NoAddress,    // no http or https address
    NoFileName,   // the address's last path segment is no plain file name
    NoDigest,     // the record lacks the size or the SHA-256
    WrongSize,    // the bytes written are not the size named
    WrongDigest,  // the SHA-256 of the bytes written is not the one named
};

// The plain file name the package address ends in: an http or https URL with a host whose last path
// segment (decoded) is a name without separators, not "." or "..", and whose path holds no "..".
// Empty, with the reason in `problem`, otherwise.
QString fileNameOf(const QString& url, Problem* problem = nullptr);

// True when `sha256` is 64 hexadecimal digits (either case) and `size` is positive.
bool hasDigest(qint64 size, const QString& sha256);

// Compares what was written with the record; the digest's case does not matter.
Problem compare(qint64 written, const QString& writtenSha256, qint64 size, const QString& sha256);

}  // namespace updatepackage
