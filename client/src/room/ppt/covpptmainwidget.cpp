/*
 * Builds a row of page thumbnails and turns clicks and keys into page requests. A request only
 * emits goPage; the selection moves when setCurrentIndex() is told the new page, so the strip
 * follows the document and does not run ahead of it. Pages are 1-based in signals and requests,
 * while m_currentIndex and the lists are 0-based.
 */
#include "room/ppt/covpptmainwidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>

#include "common/httpdownloader.h"
#include "common/webpagehosts.h"
#include "room/ppt/pptthumbwidget.h"
#include "ui_covpptmainwidget.h"

namespace {

const int kThumbHeight = 88;
const int kScrollMargin = 50;

}  // namespace

COvPPTMainWidget::COvPPTMainWidget(QWidget* parent) : QWidget(parent), ui(new Ui::COvPPTMainWidget) {
    ui->setupUi(this);
    setFixedHeight(110);
    m_thumbLayout = new QHBoxLayout(ui->scrollAreaWidgetContents);
    m_thumbLayout->setContentsMargins(0, 0, 0, 0);
    m_thumbLayout->setSpacing(10);
    // The stretch stays last in the layout and keeps the thumbnails to the left; setPageNumber()
    // inserts before it.
    m_thumbLayout->addStretch();
    connect(ui->btnLeft, &QPushButton::clicked, this, [this] { askPage(m_currentIndex); });
    // The 0-based index equals the number of the previous page, and index + 2 that of the next: at
    // index 4, page 5, the arrows ask for 4 and 6.
    connect(ui->btnRight, &QPushButton::clicked, this, [this] { askPage(m_currentIndex + 2); });
    ui->btnLeft->setAccessibleName(tr("Previous page"));
    ui->btnRight->setAccessibleName(tr("Next page"));
    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), this);
    auto* right = new QShortcut(QKeySequence(Qt::Key_Right), this);
    left->setContext(Qt::WindowShortcut);
    right->setContext(Qt::WindowShortcut);
    connect(left, &QShortcut::activated, this, [this] { askPage(m_currentIndex); });
    connect(right, &QShortcut::activated, this, [this] { askPage(m_currentIndex + 2); });
    if (HttpDownloader* downloader = HttpDownloader::instance())
        connect(downloader, &HttpDownloader::finished, this, &COvPPTMainWidget::onDownloaded);
    updatePage();
}

COvPPTMainWidget::~COvPPTMainWidget() { delete ui; }

void COvPPTMainWidget::askPage(int page) {
    if (page < 1 || page > m_thumbCount) return;
    emit goPage(page);
}

void COvPPTMainWidget::setList(const QStringList& urls) {
    if (urls == m_thumbUrls) return;
    m_thumbUrls = urls;
    qDebug() << "thumbnails" << urls.count() << urls;
    // Pages are counted before any download, so a refused or failed picture leaves its thumbnail
    // hidden but its page reachable by the arrows.
    setPageNumber(urls.count());
    HttpDownloader* downloader = HttpDownloader::instance();
    if (!downloader) return;
    for (const QString& url : urls) {
        if (!WebPageHosts::isOnHosts(QUrl(url), WebPageHosts::allowedHosts())) {
            qWarning() << "thumbnail refused: not on an allowed host:"
                       << QUrl(url).toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
            continue;
        }
        downloader->startTask(url, true);
    }
}

void COvPPTMainWidget::setPageNumber(int count) {
    // The first positive count is final. A count of 0 builds nothing and leaves a later call free
    // to set it.
    if (m_thumbCount > 0) return;
    m_thumbCount = qMax(0, count);
    for (int i = 1; i <= m_thumbCount; ++i) {
        auto* thumb = new PptThumbWidget(ui->scrollAreaWidgetContents);
        thumb->setText(QString::number(i));
        thumb->hide();
        m_thumbLayout->insertWidget(m_thumbLayout->count() - 1, thumb);
        m_thumbs << thumb;
        connect(thumb, &PptThumbWidget::clicked, this, [this, i] { emit goPage(i); });
    }
    updatePage();
    // The page on view may have been reported before the thumbnails were made.
    if (m_reportedPage > 0) setCurrentIndex(m_reportedPage);
}

void COvPPTMainWidget::onDownloaded(const QByteArray& data, const QString& url) {
    // The downloader is shared, so results for other addresses arrive here too and are skipped.
    // Data that is no picture gives a null image, which setImage() drops for its zero size.
    const int index = m_thumbUrls.indexOf(url);
    if (index < 0) return;
    setImage(index, QImage::fromData(data));
}

void COvPPTMainWidget::setImage(int index, const QImage& image) {
    if (index < 0 || index >= m_thumbs.size() || image.width() == 0 || image.height() == 0) return;
    PptThumbWidget* thumb = m_thumbs.at(index);
    // Keeps the proportions at a height of 88: a 1280 x 720 picture gets 1280 * 88 / 720 = 156 in
    // whole pixels. The zero check above also guards this division.
    const int width = image.width() * kThumbHeight / image.height();
    thumb->setFixedSize(width, kThumbHeight);
    thumb->setPixmap(
        QPixmap::fromImage(image.scaled(width, kThumbHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    thumb->show();
    ensureCurrentVisible();
}

void COvPPTMainWidget::setCurrentIndex(int page) {
    // Remembered even when no thumbnail exists yet, so that setPageNumber() can apply it later.
    if (page >= 1) m_reportedPage = page;
    if (page < 1 || page > m_thumbs.size()) return;
    if (m_currentIndex >= 0 && m_currentIndex < m_thumbs.size()) m_thumbs.at(m_currentIndex)->setSelected(false);
    m_thumbs.at(page - 1)->setSelected(true);
    m_currentIndex = page - 1;
    updatePage();
    ensureCurrentVisible();
}

void COvPPTMainWidget::updatePage() {
    // With no pages both tests fail, 0 > 0 and 0 < -1, so both arrows are disabled.
    ui->btnLeft->setEnabled(m_currentIndex > 0);
    ui->btnRight->setEnabled(m_currentIndex < m_thumbCount - 1);
}

void COvPPTMainWidget::ensureCurrentVisible() {
    if (m_currentIndex < 0 || m_currentIndex >= m_thumbs.size()) return;
    PptThumbWidget* thumb = m_thumbs.at(m_currentIndex);
    // A hidden thumbnail has no useful place to scroll to. setImage() calls this again as pictures
    // arrive, since each one shifts the row.
    if (thumb->isVisible()) ui->scrollArea->ensureWidgetVisible(thumb, kScrollMargin, kScrollMargin);
}
