/*
 * Checks a received file's name and size, then leaves the writing to LibraryFile.
 */
#include "room/sendfile/receivedfile.h"

#include "wapper/opsendfile.h"

namespace ReceivedFile {

Outcome save(const QString& folder, const QString& name, const QByteArray& data) {
    Outcome outcome;
    // A name that plainFileName would alter is refused, not corrected, so nothing is saved under a
    // name the sender did not give.
    if (name.isEmpty() || OpSendFile::plainFileName(name) != name) {
        outcome.error = QString("not a plain file name: \"%1\"").arg(name);
        return outcome;
    }
    if (data.size() > kMaxBytes) {
        outcome.error = QString("%1 bytes, more than a received file may have").arg(data.size());
        return outcome;
    }
    return LibraryFile::writeNew(folder, name, data);
}

}  // namespace ReceivedFile
