/*
 * Judges the package address and the finished download by plain values, without touching network
 * or disk: fileNameOf() reduces an address to a name that can be appended to a folder, and
 * compare() holds the written size and digest against the record.
 */
#include "roomlist/updatepackagecheck.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace updatepackage {

QString fileNameOf(const QString& url, Problem* problem) {
    auto fail = [problem](Problem why) {
        if (problem) *problem = why;
        return QString();
    };
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        return fail(Problem::NoAddress);
    }
    // Decoded before the split, so escaped characters count as what they stand for:
    // /a/%2E%2E/b.deb shows its ".." and is refused, while /a/b.deb yields "b.deb".
    const QString path = parsed.path(QUrl::FullyDecoded);
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.contains(QStringLiteral(".."))) return fail(Problem::NoFileName);
    const QString name = segments.last();
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) {
        return fail(Problem::NoFileName);
    }
    if (problem) *problem = Problem::None;
    return name;
}

bool hasDigest(qint64 size, const QString& sha256) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return size > 0 && hex.match(sha256).hasMatch();
}

// The first mismatch decides, so a short file is reported as WrongSize though its digest differs
// too.
Problem compare(qint64 written, const QString& writtenSha256, qint64 size, const QString& sha256) {
    if (!hasDigest(size, sha256)) return Problem::NoDigest;
    if (written != size) return Problem::WrongSize;
    // hasDigest() admits both cases of hex letters, so the comparison must ignore case.
    if (writtenSha256.compare(sha256, Qt::CaseInsensitive) != 0) return Problem::WrongDigest;
    return Problem::None;
}

}  // namespace updatepackage
