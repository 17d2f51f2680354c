/*
 * Names downloaded library files and writes them to disk without replacing anything. saveDownload
 * builds a plain name with fileNameFor and hands it to writeNew, which tries that name and then
 * numbered ones until a new file can be created. Failures come back as text in Outcome::error,
 * with saved left false.
 */
#include "common/libraryfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/pathsettings.h"
#include "common/plainfilename.h"

namespace LibraryFile {

namespace {
constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * 1024;
}  // namespace

QString sizeText(qint64 bytes) {
    // The row's own texts: no catalogue entry, so they show as written.
    if (bytes < kKiB) return QCoreApplication::translate("OvMywareItem", "%1B").arg(bytes);
    // Integer division truncates: 1536 bytes show as 1K, and 1048575 bytes still as 1023K.
    if (bytes < kMiB) return QCoreApplication::translate("OvMywareItem", "%1K").arg(bytes / kKiB);
    return QCoreApplication::translate("OvMywareItem", "%1M").arg(bytes / kMiB);
}

QString extensionOf(const QString& url) {
    // Without a slash lastIndexOf gives -1, so the segment is the whole string. Cutting the path
    // first keeps a dot in a folder or host name from counting: "x.y/clip" has no extension.
    const QString segment = url.mid(url.lastIndexOf('/') + 1);
    const int dot = segment.lastIndexOf('.');
    return dot < 0 ? QString() : segment.mid(dot + 1);
}

QString fileNameFor(const QString& name, const QString& extension) {
    const QString plain = plainFileName(name + '.' + extension);
    // Nothing before the extension's dot: no name of its own to save under.
    if (plain.isEmpty() || plain.startsWith('.')) return QString();
    return plain;
}

QString numberedName(const QString& fileName, int n) {
    const int dot = fileName.lastIndexOf('.');
    const QString number = QString("(%1)").arg(n);
    if (dot < 0) return fileName + number;
    // The dot stays with the right-hand part, and only the last one counts: "a.tar.gz" with 1
    // becomes "a.tar(1).gz".
    return fileName.left(dot) + number + fileName.mid(dot);
}

Outcome writeNew(const QString& folder, const QString& fileName, const QByteArray& data) {
    Outcome outcome;
    // A name that plainFileName would alter is refused, not silently corrected, so the caller's
    // name is the one used.
    if (fileName.isEmpty() || plainFileName(fileName) != fileName) {
        outcome.error = QString("not a plain file name: \"%1\"").arg(fileName);
        return outcome;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        outcome.error = QString("the folder \"%1\" cannot be made").arg(folder);
        return outcome;
    }
    const QDir dir(folder);
    const QString inside = QDir::cleanPath(dir.absolutePath());
    for (int n = 0; n <= kMaxNumber; ++n) {
        const QString path = dir.filePath(n == 0 ? fileName : numberedName(fileName, n));
        // Both sides are absolute and cleaned, so the comparison is not misled by "." or ".."
        // parts or doubled separators.
        if (QDir::cleanPath(QFileInfo(path).absolutePath()) != inside) {
            outcome.error = QString("%1 lies outside %2").arg(path, folder);
            return outcome;
        }
        QFile file(path);
        // NewOnly fails on any existing entry, a dangling link too, so nothing is written through.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Tells a taken name, which moves on to the next number, from a real failure such as a
            // missing permission, which would fail for every number. exists() follows links and is
            // false for a dangling one, hence the isSymLink test.
            const QFileInfo existing(path);
            if (existing.exists() || existing.isSymLink()) continue;
            outcome.error = QString("%1 cannot be written: %2").arg(path, file.errorString());
            return outcome;
        }
        // write() may only fill QFile's buffer; flush() pushes the bytes out, so a full disk shows
        // up here while the partial file can still be removed.
        if (file.write(data) != data.size() || !file.flush()) {
            outcome.error = QString("%1 could not be written whole: %2").arg(path, file.errorString());
            file.close();
            file.remove();
            return outcome;
        }
        file.close();
        // close() returns nothing, so its failure can only be read from error().
        if (file.error() != QFileDevice::NoError) {
            outcome.error = QString("%1 could not be closed: %2").arg(path, file.errorString());
            file.remove();
            return outcome;
        }
        outcome.saved = true;
        outcome.path = path;
        return outcome;
    }
    // Reached only when the plain name and all numbers up to kMaxNumber are taken.
    outcome.error = QString("no free name for \"%1\" in %2").arg(fileName, folder);
    return outcome;
}

Outcome saveDownload(const QString& name, const QString& extension, const QByteArray& data) {
    const QString fileName = fileNameFor(name, extension);
    if (fileName.isEmpty()) {
        Outcome refused;
        refused.error = QString("no usable file name in \"%1\" . \"%2\"").arg(name, extension);
        return refused;
    }
    return writeNew(PathSettings().downloadDir(), fileName, data);
}

}  // namespace LibraryFile
