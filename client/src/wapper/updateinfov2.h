#pragma once

#include <QJsonObject>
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

    // The record of a successful answer's "data" object; members of the wrong type read as empty.
    static UpdateInfoV2 fromData(const QJsonObject& data);
    // True when the answer names files to add or remove or a package to fetch.
    bool namesChanges() const;
    // Writes the record to the INI file at `path`, group "version2", replacing what it held.
    void writeTo(const QString& path) const;
};

Q_DECLARE_METATYPE(UpdateInfoV2)
