// Uploads of local files to the object store: an address pair from the web API, then a PUT of the
// file streamed from disk, then the file address and the file's MD5 digest.
#include "wapper/apiuploadcalls.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "wapper/apiwrapper.h"

namespace {

// MD5 of the whole device from its start as 32 lower-case hex digits, read in blocks; empty when
// the device cannot be read to its end.
QString digestOf(QIODevice* file) {
    // The PUT has already read this same device, so it is rewound first; otherwise the digest
    // would miss the bytes before the current position.
    if (!file->seek(0)) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(int(ApiUploadCalls::kDigestBlockBytes), Qt::Uninitialized);
    // A negative count is a read error, while 0 is the end. A file of 2621440 bytes gives reads of
    // 1048576, 1048576 and 524288 bytes, then 0. An empty file still yields 32 digits, so an empty
    // result always means failure.
    for (;;) {
        const qint64 got = file->read(block.data(), block.size());
        if (got < 0) return QString();
        if (got == 0) break;
        hash.addData(block.constData(), int(got));
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QNetworkRequest ApiUploadCalls::objectStoreRequest(const ApiWrapperPrivate& core, const QString& uploadUrl,
                                                   const QString& contentType, qint64 length) {
    QNetworkRequest put = core.request(QUrl(uploadUrl, QUrl::TolerantMode));
    put.setRawHeader("Host", put.url().host(QUrl::FullyDecoded).toUtf8());
    put.setRawHeader("Content-Type", contentType.toUtf8());
    // The length must equal what the device passed to the PUT delivers; uploadFile() gives the
    // size it took right after opening the file.
    put.setRawHeader("Content-Length", QByteArray::number(length));
    return put;
}

void ApiUploadCalls::uploadAddresses(const QMap<QString, QString>& params, const char* requestLog, const char* replyLog,
                                     AddressesDone done) {
    const QByteArray query = core.getV2Params(params, true);
    // Both log texts are used as printf formats with one argument, so each must hold exactly one
    // %s.
    qDebug(requestLog, query.constData());
    // The lambda keeps replyLog as a bare pointer until the reply arrives, so callers must pass
    // text that lives that long, such as a string literal.
    onReply(manager()->get(core.generateV2Request(query)), [replyLog, done](const Reply& reply) {
        qDebug(replyLog, reply.body.constData());
        QJsonValue data;
        if (!isSuccess(reply.body, data)) {
            done(QStringList());
            return;
        }
        const QJsonObject addresses = data.toObject();
        const QString fileUrl = addresses.value("file_url").toString();
        const QString uploadUrl = addresses.value("upload_url").toString();
        qDebug() << "file address" << fileUrl << "upload address" << uploadUrl;
        done({fileUrl, uploadUrl});
    });
}

void ApiUploadCalls::uploadVideo(const QString& path, const QString& fileType, bool justUpload) {
    uploadFile(path, fileType, justUpload, true);
}

void ApiUploadCalls::uploadDocument(const QString& path, const QString& fileType, bool justUpload) {
    uploadFile(path, fileType, justUpload, false);
}

// Runs in three stages: open and measure the file, ask for the address pair, then PUT and digest
// the file. The later stages run in reply handlers after this method has returned, so their
// lambdas capture by value.
void ApiUploadCalls::uploadFile(const QString& path, const QString& fileType, bool justUpload, bool video) {
    // Every upload ends with exactly one end signal of its kind; empty texts say it failed.
    auto finish = [this, path, justUpload](const QString& url, const QString& md5) {
        if (justUpload) {
            emit q->justUploadFinished(path, url, md5);
        } else {
            emit q->uploadFinished(path, url, md5);
        }
    };
    // Goes through emitLater instead of emitting here, and needs only the text, so callers may
    // delete the file right after it.
    auto fail = [this, finish](const QString& why) {
        qDebug() << "upload not started:" << why;
        core.emitLater([finish]() { finish(QString(), QString()); });
    };

    // Only the part after the last dot is taken: "a.tar.gz" gives "gz". The same text becomes the
    // "file_type" parameter and the Content-Type header.
    const QString type = fileType.isEmpty() ? QFileInfo(path).suffix() : fileType;
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        fail("the file cannot be opened: " + file->errorString());
        delete file;
        return;
    }
    const qint64 size = file->size();
    // A file of 2147483647 bytes passes and one of 2147483648 is refused, which keeps the
    // int(size) conversion below lossless.
    if (size >= kMaxUploadBytes) {
        fail(QString("the file has %1 bytes, more than an upload may carry").arg(size));
        delete file;
        return;
    }
    // Owned here until the PUT takes it, so a wrapper that goes first still releases it.
    file->setParent(this);
    auto upload = [this, file, size, type, path, fail, finish](const QStringList& addresses) {
        // uploadAddresses() hands over an empty list on failure, so any count but two ends the
        // upload before a PUT is made.
        if (addresses.size() != 2) {
            fail(QString("urlList.size():: %1").arg(addresses.size()));
            delete file;
            return;
        }
        qDebug() << "upload addresses" << addresses;
        const QString fileUrl = addresses.at(0);
        QNetworkReply* put = manager()->put(objectStoreRequest(core, addresses.at(1), type, size), file);
        // The PUT reads from the file while it runs, so the file now lives as long as the reply,
        // which also keeps it valid for the digest in the handler.
        file->setParent(put);
        connect(put, &QNetworkReply::uploadProgress, this, [this, path](qint64 sent, qint64 total) {
            // Notices with nothing sent yet are dropped, so receivers never see a progress of 0
            // bytes.
            if (sent != 0) emit q->uploadProgress(path, sent, total);
        });
        onReply(put, [file, fileUrl, finish](const Reply& reply) {
            QString url;
            QString md5;
            if (!reply.networkError) {
                md5 = digestOf(file);
                // The address is filled in only together with a digest: if the file cannot be read
                // again, the upload counts as failed although the PUT succeeded.
                if (!md5.isEmpty()) url = fileUrl;
            }
            // Closed before the end signal, so receivers find the file no longer held open here.
            file->close();
            finish(url, md5);
        });
    };
    const QMap<QString, QString> params{{"act", "zuva_courseware"},
                                        {"method", video ? "video_upload" : "upload"},
                                        {"file_length", QString::number(int(size))},
                                        {"file_type", type}};
    if (video) {
        uploadAddresses(params, "getVideoUploadUrl : %s", "onGetVideoUploadUrl ret: %s", upload);
    } else {
        uploadAddresses(params, "getDocUploadUrl : %s", "onGetDocUploadUrl ret: %s", upload);
    }
}
