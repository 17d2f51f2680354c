/*
 * Runs the local server inside the benchmark's own process and gets presentations converted
 * through its HTTP conversion call. A caller first starts the server, which also makes the
 * benchmark documents, then stores a presentation to get its address, and then asks for that
 * address to be converted. The later steps read the ports from the running server, so it must
 * outlive them. Waiting processes Qt events in the calling thread, so a QCoreApplication has to
 * exist.
 */
#include "docviewbench.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <cstdio>

#include "benchdocuments.h"
#include "common/moption.h"
#include "common/serverconfig.h"

using orvane::localserver::LocalServer;
using orvane::localserver::LocalServerOptions;

namespace docviewbench {

std::unique_ptr<LocalServer> startDocServices(const QString& folder, bool warm) {
    if (!makeBenchDocuments((folder + "/in").toStdString())) return nullptr;
    LocalServerOptions options;
    options.quiet = true;
    options.web.dataDir = (folder + "/data").toStdString();
    options.web.keyBits = 1024;
    options.web.passwordIterations = 1000;
    options.docs.enabled = true;
    options.docs.warmAtStart = warm;
    auto server = std::make_unique<LocalServer>(options);
    std::string error;
    if (!server->start(error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return nullptr;
    }
    // Set after start() because the port numbers are read from the running server. The option
    // lives in a process-wide instance, so the last server started is the one named there.
    MOption::instance()->setOption(
        QString("127.0.0.1:%1,127.0.0.1:%2").arg(server->httpPort()).arg(server->web()->uploadPort()),
        ServerConfig::kContentHosts, ServerConfig::kGroup);
    return server;
}

QString storePresentation(LocalServer& server, const QString& path) {
    QFile deck(path);
    if (!deck.open(QIODevice::ReadOnly)) return QString();
    const std::string name =
        server.web()->uploads().storeOwn(deck.readAll().toStdString(), "pptx",
                                         "application/vnd.openxmlformats-officedocument.presentationml.presentation");
    return QString("http://127.0.0.1:%1/files/%2").arg(server.web()->uploadPort()).arg(QString::fromStdString(name));
}

QStringList convert(LocalServer& server, const QString& fileUrl, const QString& target, int limitMs) {
    QNetworkAccessManager network;
    QElapsedTimer clock;
    clock.start();
    // The limit is checked only between asks, and one ask may wait up to 30 s, so the call can
    // last longer than `limitMs`.
    while (clock.elapsed() < limitMs) {
        QNetworkRequest request(
            QUrl(QString("http://127.0.0.1:%1/zuva/common/task/transfer.do").arg(server.httpPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QUrlQuery form;
        form.addQueryItem("download_url", fileUrl);
        form.addQueryItem("source_type", "ppt");
        form.addQueryItem("target_type", target);
        QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        if (!waitFor([reply] { return reply->isFinished(); }, 30000)) return {};
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        // Going through QVariant accepts the code as the number 1 or the string "1". Any other
        // answer, an unreadable one included, leads to another ask.
        if (answer.value("code").toVariant().toString() == "1") {
            const QJsonObject data = answer.value("data").toObject();
            QStringList out;
            for (const QJsonValue& name : data.value("file_transfer_result").toArray())
                out << data.value("file_transfer_root").toString() + name.toString();
            return out;
        }
        // The condition never holds, so this is a pause of about 100 ms that keeps events running.
        waitFor([] { return false; }, 100);
    }
    return {};
}

}  // namespace docviewbench
