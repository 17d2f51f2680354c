#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

// The text of one usage event as the event log takes it: {"common":{...},"et":{...}}, compact, every
// value a string. "common" keeps the order its fields are given in; "et" is the caller's map, by key.
class UsageEvent {
public:
    using OrderedFields = QVector<QPair<QString, QString>>;

    static QByteArray toJson(const OrderedFields& common, const QHash<QString, QString>& et);
    // RFC 3986: letters, digits, "-", ".", "_" and "~" stay; every other byte becomes %XX (upper case).
    static QByteArray percentEncode(const QByteArray& text);
    // The part of a version text after its last "_"; the whole text when it has none.
    static QString versionCode(const QString& version);

private:
    UsageEvent() = delete;
};
