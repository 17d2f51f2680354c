#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

class HttpDownloader;
class QLabel;
class QPushButton;

// The page images of a converted courseware, one page at a time, with a page counter and previous
// and next buttons. A top-level window that blocks nothing; it fetches the images itself (disk cache on).
class CoursewarePreview : public QWidget {
    Q_OBJECT
public:
    explicit CoursewarePreview(QWidget* parent = nullptr);

    void setWareName(const QString& name);
    void setChangeUrl(const QString& address) { m_changeUrl = address; }
    void setUrlList(const QStringList& urls);
    void setPageNumber(int count);
    // `page` counted from 1; outside 1 .. page count nothing happens.
    void setCurrentIndex(int page);
    // `index` counted from 0.
    void setImage(int index, const QImage& image);
    void updatePage();
    void setImageData(int page, const QByteArray& bytes);

    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }

signals:
    void beAboutToClose();

private:
    void onPageArrived(const QByteArray& data, const QString& url);
    void showCounter();

    QLabel* m_name = nullptr;
    QWidget* m_pages = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_counter = nullptr;
    QString m_changeUrl;
    QStringList m_urls;
    HttpDownloader* m_downloader = nullptr;
    QList<QByteArray> m_pageBytes;
    QList<QLabel*> m_views;
    int m_currentPage = 0;
    int m_pageCount = 0;
};
