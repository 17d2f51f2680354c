#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// One document file, local or uploaded, and its conversion into page images through the
// conversion facade. open() never waits: it answers at once when the pages are known and otherwise
// starts the conversion; convertFinished() reports its end.
class OpDocument : public QObject {
    Q_OBJECT
public:
    struct Timings {
        static constexpr int kConvertLimitMs = 180000;
        int convertLimitMs = kConvertLimitMs;  // a conversion not answered by then counts as failed
    };
    static_assert(Timings::kConvertLimitMs == 180000, "a document conversion is given up after 180 s");

    explicit OpDocument(QObject* parent = nullptr);
    OpDocument(QObject* parent, const Timings& timings);

    void setLocalFile(const QString& path);
    void setRemoteFile(const QString& name, const QString& url);
    // 1 ppt, 2 doc, 3 xls, 4 pdf, 5 picture, 0 anything else.
    int type() const;
    // True when the pages are known; false without an address, while a conversion runs, or when it
    // has just started one.
    bool open();

    QString name() const { return m_name; }
    bool isBusy() const { return m_busy; }
    bool result() const { return m_result; }
    QStringList pages() const { return m_pages; }

signals:
    void convertFinished();

public slots:
    void onDocumentCovertResult(bool isOk, QString fileUrl, QString name, QStringList list, QString error);

private:
    void onTimeout();
    static QString suffixOf(const QString& text);

    QString m_localPath;
    QString m_remoteUrl;
    QString m_name;
    QString m_suffix;
    bool m_busy = false;
    bool m_result = false;
    QStringList m_pages;
    Timings m_timings;
    QTimer m_limit;
};
