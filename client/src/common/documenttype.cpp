/*
 * Sorts file names into document kinds by looking up the text after the last dot in a fixed table.
 */
#include "common/documenttype.h"

#include <QHash>

namespace DocumentType {

QString fileExtFromFileName(const QString& name) {
    const int dot = name.lastIndexOf('.');
    // "a.tar.gz" gives "gz"; a name ending in a dot gives an empty text, like one without a dot.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString docTypeFromFileName(const QString& name) {
    static const QHash<QString, QString> types{{"doc", "doc"}, {"docx", "doc"}, {"xls", "xls"}, {"xlsx", "xls"},
                                               {"pdf", "pdf"}, {"jpg", "img"},  {"png", "img"}, {"jpeg", "img"},
                                               {"bmp", "img"}, {"tiff", "img"}, {"ppt", "ppt"}, {"pptx", "ppt"}};
    // An extension missing from the table, "PDF" in capitals included, yields the default empty
    // QString.
    return types.value(fileExtFromFileName(name));
}

}  // namespace DocumentType
