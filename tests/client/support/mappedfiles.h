#pragma once

#include <QFile>
#include <QString>

// Whether this process has a file whose path contains `name` mapped (its maps read whole).
inline bool isMapped(const QString& name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name.toUtf8());
}
