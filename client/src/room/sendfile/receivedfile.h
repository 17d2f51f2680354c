#pragma once

#include <QByteArray>
#include <QString>

#include "common/libraryfile.h"

// Saving a file another member sent: only inside the given folder, under the sent plain name or,
// when that is taken, the first free numbered name; never over anything that exists (a link included).
namespace ReceivedFile {

// Files larger than this are neither sent nor saved.
constexpr qint64 kMaxBytes = 31457280;
// Numbered names tried before giving up.
constexpr int kMaxNumber = LibraryFile::kMaxNumber;

// `name` with "(n)" before its last dot ("notes(1).pdf"), or at its end when it has none ("name(1)").
inline QString numberedName(const QString& name, int n) { return LibraryFile::numberedName(name, n); }

using Outcome = LibraryFile::Outcome;

// Creates `folder` when missing and writes `data` to a new file in it.
Outcome save(const QString& folder, const QString& name, const QByteArray& data);

}  // namespace ReceivedFile
