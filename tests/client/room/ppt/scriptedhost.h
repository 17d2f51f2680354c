#pragma once

// A host that answers the document calls with scripted bodies and keeps what reached it: for the
// answers the local document services cannot give on cue (a code that is a JSON number, a root of the
// test's choice, a conversion that never ends) and for the exact bytes of a request.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>
#include <mutex>

#include "localhttpserver.h"

class ScriptedHost {
public:
    struct Part {
        QString name;
        QString fileName;
        QByteArray contentType;
        QByteArray content;
    };
    struct Request {
        QString path;
        QByteArray contentType;
        QByteArray body;    // of a request that is not multipart
        QList<Part> parts;  // of a multipart request, in the order sent
        qint64 atMs = 0;
    };

    ScriptedHost() {
        m_clock.start();
        auto handler = [this](const httplib::Request& request, httplib::Response& response,
                              const httplib::ContentReader& read) {
            QByteArray body;
            QList<Part> parts;
            if (request.is_multipart_form_data()) {
                read(
                    [&](const httplib::MultipartFormData& part) {
                        parts.append({QString::fromStdString(part.name), QString::fromStdString(part.filename),
                                      QByteArray::fromStdString(part.content_type), QByteArray()});
                        return true;
                    },
                    [&](const char* data, size_t length) {
                        parts.last().content.append(data, int(length));
                        return true;
                    });
            } else {
                read([&](const char* data, size_t length) {
                    body.append(data, int(length));
                    return true;
                });
            }
            const QString path = QString::fromStdString(request.path);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.append({path, QByteArray::fromStdString(request.get_header_value("Content-Type")), body, parts,
                               m_clock.elapsed()});
            // Conversion asks are scripted per document address; the last body repeats.
            QString key = path;
            if (path.endsWith("transfer.do"))
                key = QUrlQuery(QString::fromUtf8(body)).queryItemValue("download_url", QUrl::FullyDecoded);
            QList<QByteArray>& bodies = m_answers[key];
            const QByteArray answer = bodies.isEmpty() ? QByteArray("{\"errorcode\":0}") : bodies.first();
            if (bodies.size() > 1) bodies.removeFirst();
            response.set_content(answer.toStdString(), "application/json");
        };
        m_server.routes().Post(".*", handler);
    }

    bool start() { return m_server.start(); }
    QString url() const { return m_server.url(QString()); }

    // The bodies the asks for `key` (a document address, or a path) get, in turn.
    void answer(const QString& key, const QList<QByteArray>& bodies) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[key] = bodies;
    }
    QList<Request> requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    QList<Request> requestsFor(const QString& pathEnd) {
        QList<Request> out;
        for (const Request& request : requests())
            if (request.path.endsWith(pathEnd)) out << request;
        return out;
    }

private:
    LocalHttpServer m_server;
    std::mutex m_mutex;
    QElapsedTimer m_clock;
    QMap<QString, QList<QByteArray>> m_answers;
    QList<Request> m_requests;
};
