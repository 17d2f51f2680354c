#pragma once

// What the document client tests share: bounds, short polls, the settings they write and the
// reading of a conversion result.

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include "common/moption.h"
#include "common/serverconfig.h"
#include "room/ppt/zvdocnetworkhandle.h"

namespace doctest {

// Generous bounds for a loaded machine under sanitizers; a conversion may start LibreOffice cold.
constexpr int kReplyLimitMs = 30000;
constexpr int kConversionLimitMs = 180000;

inline void setServer(const char* key, const QString& value) {
    MOption::instance()->setOption(value, key, ServerConfig::kGroup);
}

inline void configureDocuments(const QString& host) {
    setServer(ServerConfig::kConversionUrl, host);
    setServer(ServerConfig::kDocApiUrl, host);
    setServer(ServerConfig::kRecordUrl, host);
}

inline ZvDocNetworkHandle::Timings shortPolls(int maxAsks = ZvDocNetworkHandle::Timings::kMaxAsks) {
    ZvDocNetworkHandle::Timings timings;
    timings.pollIntervalMs = 50;
    timings.maxAsks = maxAsks;
    return timings;
}

inline QByteArray md5Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

inline QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
    return file.fileName();
}

// One convertPptRestult: (address, result, pages, type).
struct Result {
    QString url;
    bool ok = false;
    QStringList pages;
    int type = -1;
};

inline Result resultAt(const QSignalSpy& spy, int index) {
    const QList<QVariant> args = spy.at(index);
    return {args.at(0).toString(), args.at(1).toBool(), args.at(2).toStringList(), args.at(3).toInt()};
}

}  // namespace doctest
