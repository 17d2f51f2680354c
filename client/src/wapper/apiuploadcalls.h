#pragma once

#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <functional>

#include "wapper/apiwrapperprivate.h"

// Uploads of local files to the object store: an address pair from the web API, then a PUT of the
// file streamed from disk, then the file address and the file's MD5 digest.
class ApiUploadCalls : public ApiCallFamily {
    Q_OBJECT
public:
    // Files of kMaxUploadBytes or more are refused: the address call carries the length as a
    // 32-bit number.
    static constexpr qint64 kMaxUploadBytes = qint64(1) << 31;
    // The digest is computed over the file in blocks of this size, never over the whole file at once.
    static constexpr qint64 kDigestBlockBytes = 1 << 20;

    ApiUploadCalls(ApiWrapperPrivate& core, ApiWrapper* facade) : ApiCallFamily(core, facade) {}

    // Upload addresses, handed to `done` once the reply is in: {file address, upload address}, or
    // empty on any failure.
    using AddressesDone = std::function<void(const QStringList&)>;
    // The address call of `params`, its request and reply logged with the two formats ("... %s").
    void uploadAddresses(const QMap<QString, QString>& params, const char* requestLog, const char* replyLog,
                         AddressesDone done);
    void uploadVideo(const QString& path, const QString& fileType, bool justUpload);
    void uploadDocument(const QString& path, const QString& fileType, bool justUpload);
    // The PUT of bytes to an upload address: "Host", "Content-Type" and "Content-Length" only.
    static QNetworkRequest objectStoreRequest(const ApiWrapperPrivate& core, const QString& uploadUrl,
                                              const QString& contentType, qint64 length);

private:
    void uploadFile(const QString& path, const QString& fileType, bool justUpload, bool video);
};
