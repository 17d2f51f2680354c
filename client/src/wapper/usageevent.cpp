#include "wapper/usageevent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

namespace {

// A JSON string literal, escaped as the JSON writer escapes it.
QByteArray quoted(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// QJsonObject sorts its keys, so the object is written by hand to keep the given order.
template <typename Pairs>
QByteArray object(const Pairs& pairs) {
    QByteArray out = "{";
    for (const auto& pair : pairs) {
        if (out.size() > 1) out += ',';
        out += quoted(pair.first) + ':' + quoted(pair.second);
    }
    return out + '}';
}

}  // namespace

QByteArray UsageEvent::toJson(const OrderedFields& common, const QHash<QString, QString>& et) {
    QMap<QString, QString> byKey;
    for (auto it = et.begin(); it != et.end(); ++it) byKey.insert(it.key(), it.value());
    OrderedFields sorted;
    for (auto it = byKey.begin(); it != byKey.end(); ++it) sorted.append({it.key(), it.value()});
    return "{\"common\":" + object(common) + ",\"et\":" + object(sorted) + '}';
}

QByteArray UsageEvent::percentEncode(const QByteArray& text) { return text.toPercentEncoding(); }

QString UsageEvent::versionCode(const QString& version) { return version.section('_', -1); }
