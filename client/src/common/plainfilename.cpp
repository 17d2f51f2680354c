/*
 * Turns backslashes into slashes first, so one search finds the last separator: "a\b/c.txt" gives
 * "c.txt".
 */
#include "common/plainfilename.h"

QString plainFileName(const QString& name) {
    QString plain = name;
    plain.replace('\\', '/');
    plain = plain.mid(plain.lastIndexOf('/') + 1).trimmed();
    if (plain == "." || plain == "..") return QString();
    return plain;
}
