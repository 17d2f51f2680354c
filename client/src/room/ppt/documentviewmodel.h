#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The view data of every document open in the classroom ("docId", "h5Url", "title", "thumbUrls",
// and the teacher's "page" and "step" once known), fed from the document list and from the
// teacher's page records; on the teacher's client every record of its own feeds also goes to the class.
class DocumentViewModel : public QObject {
    Q_OBJECT
public:
    static DocumentViewModel* instance();
    explicit DocumentViewModel(QObject* parent = nullptr);

    QVariantMap data(const QString& id) const { return m_records.value(id); }
    QString h5Url(const QString& id) const;
    QString title(const QString& id) const;
    QStringList thumbUrls(const QString& id) const;
    // True with the stored page and step when the record holds both; else false, -1 and -1.
    bool getPageInfo(const QString& id, int& page, int& step) const;

signals:
    void docAdded(QString id);
    void docChanged(QString id);

public slots:
    void add(QString id, QVariantMap data);
    void remove(QString id);

private:
    // Stores and announces a record, without sending it.
    void store(const QString& id, const QVariantMap& data);
    // The record the document list holds for `docId`.
    static QVariantMap listRecord(const QString& docId);

    QMap<QString, QVariantMap> m_records;
};
