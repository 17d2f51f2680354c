#include "room/sendfile/receivedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "wapper/opsendfile.h"

namespace ReceivedFile {

QString numberedName(const QString& name, int n) {
    const int dot = name.lastIndexOf('.');
    const QString number = QString("(%1)").arg(n);
    if (dot < 0) return name + number;
    return name.left(dot) + number + name.mid(dot);
}

Outcome save(const QString& folder, const QString& name, const QByteArray& data) {
    Outcome outcome;
    if (name.isEmpty() || OpSendFile::plainFileName(name) != name) {
        outcome.error = QString("not a plain file name: \"%1\"").arg(name);
        return outcome;
    }
    if (data.size() > kMaxBytes) {
        outcome.error = QString("%1 bytes, more than a received file may have").arg(data.size());
        return outcome;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        outcome.error = QString("the download folder \"%1\" cannot be made").arg(folder);
        return outcome;
    }
    const QDir dir(folder);
    for (int n = 0; n <= kMaxNumber; ++n) {
        const QString path = dir.filePath(n == 0 ? name : numberedName(name, n));
        QFile file(path);
        // NewOnly fails on any existing entry, a dangling link too, so nothing is written through.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QFileInfo existing(path);
            if (existing.exists() || existing.isSymLink()) continue;
            outcome.error = QString("%1 cannot be written: %2").arg(path, file.errorString());
            return outcome;
        }
        if (file.write(data) != data.size() || !file.flush()) {
            outcome.error = QString("%1 could not be written whole: %2").arg(path, file.errorString());
            file.remove();
            return outcome;
        }
        outcome.saved = true;
        outcome.path = path;
        return outcome;
    }
    outcome.error = QString("no free name for \"%1\" in %2").arg(name, folder);
    return outcome;
}

}  // namespace ReceivedFile
