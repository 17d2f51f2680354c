#pragma once

#include <QByteArray>
#include <QString>

// What both library rows (courseware and cloud video) share: the size text and the rule by which a
// downloaded file gets its name on disk. A name from the server reaches the disk only through here.
namespace LibraryFile {

// Numbered names tried before giving up, so a folder full of clashes cannot keep the GUI busy.
constexpr int kMaxNumber = 9999;

// "%1B" up to 1023 bytes, "%1K" below 1 MiB, else "%1M"; truncated, never rounded up.
QString sizeText(qint64 bytes);

// The characters after the last "." of the address's last path segment; empty without a dot there.
QString extensionOf(const QString& url);

// name + "." + extension reduced to one plain file-name component; empty when nothing usable is
// left (no name at all, "." or "..").
QString fileNameFor(const QString& name, const QString& extension);

// `fileName` with "(n)" before its last dot ("a(1).pptx"), or at its end when it has none.
QString numberedName(const QString& fileName, int n);

struct Outcome {
    bool saved = false;
    QString path;   // the file written
    QString error;  // why nothing was written
};

// Writes `data` as a new file in `folder` (made when missing) under `fileName`, or the first free
// numbered name when that is taken; never over anything that exists (a link included). `fileName`
// must be a plain name, and the file must land inside `folder`. Success only once every byte is on
// disk; a partial file is removed.
Outcome writeNew(const QString& folder, const QString& fileName, const QByteArray& data);

// A finished library download: writeNew into the download folder under fileNameFor(name, extension).
Outcome saveDownload(const QString& name, const QString& extension, const QByteArray& data);

}  // namespace LibraryFile
