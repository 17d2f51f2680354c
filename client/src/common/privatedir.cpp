/*
 * Checks and creates owner-only folders through POSIX calls, with names encoded as the file system
 * expects them.
 */
#include "common/privatedir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>

bool isPrivateDir(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    // The mask 077 covers the rights of group and others: mode 0750 leaves 050 and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool makePrivateDir(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(prefix);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    const QByteArray native = QFile::encodeName(clean);
    // mkdir() reports EEXIST for a file or a link too, so type and owner are checked before
    // chmod(), which would follow a link.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
}
