#pragma once

#include <QString>

// The kind of document a file is by its name, as the document lists show it and the courseware dialog
// asks about it.
namespace DocumentType {

// The text after the last "." of `name`; empty when there is none.
QString fileExtFromFileName(const QString& name);
// "doc", "xls", "pdf", "img" or "ppt" by the (case-sensitive) extension; empty for others.
QString docTypeFromFileName(const QString& name);

}  // namespace DocumentType
