#pragma once

#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class PptThumbWidget;

namespace Ui {
class COvPPTMainWidget;
}

// The strip of page thumbnails under a document page: it follows the page the document reports and
// asks for a page (goPage, 1-based) on a thumbnail click, an arrow button or an arrow key, always
// within the document's pages. The thumbnails are built from the first list of addresses it gets and
// fetched from the allowed hosts only; each stays hidden until its picture arrives.
class COvPPTMainWidget : public QWidget {
    Q_OBJECT
public:
    explicit COvPPTMainWidget(QWidget* parent = nullptr);
    ~COvPPTMainWidget() override;

    void setList(const QStringList& urls);
    void setPageNumber(int count);
    // 0-based index, 0-based page of the thumbnail list.
    void setImage(int index, const QImage& image);
    void updatePage();
    void ensureCurrentVisible();

    int currentIndex() const { return m_currentIndex; }
    int thumbCount() const { return m_thumbCount; }
    QList<PptThumbWidget*> thumbs() const { return m_thumbs; }
    QStringList thumbUrls() const { return m_thumbUrls; }

public slots:
    // 1-based; pages outside 1..count are ignored.
    void setCurrentIndex(int page);

signals:
    void goPage(int page);

private:
    void onDownloaded(const QByteArray& data, const QString& url);
    // Asks for the page `page` (1-based) when the document has it.
    void askPage(int page);

    Ui::COvPPTMainWidget* ui;
    QStringList m_thumbUrls;
    QList<PptThumbWidget*> m_thumbs;
    QHBoxLayout* m_thumbLayout;
    int m_currentIndex = 0;
    int m_thumbCount = 0;
    int m_reportedPage = 0;  // the last page given to setCurrentIndex, applied once thumbnails exist
};
