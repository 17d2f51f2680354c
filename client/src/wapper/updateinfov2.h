#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The parsed answer of the upgrade query, carried by ApiWrapper::clientUpdateV2.
struct UpdateInfoV2 {
    QVariantMap addFiles;
    QVariantMap delFiles;
    QString description;
    QString verNo;
    bool force = false;
    quint64 size = 0;
    QString url;
    // Lower-case hex SHA-256 of the package, checked before it is installed.
    QString sha256;
};

Q_DECLARE_METATYPE(UpdateInfoV2)
