/*
 * Shows the page pictures of a courseware one at a time in its own window. setUrlList makes one
 * hidden label for each address and then starts the downloads; a finished download comes back
 * through onPageArrived, which finds its pages by address and puts the scaled picture into their
 * labels. setCurrentIndex swaps the visible label and refreshes the counter and the buttons.
 * Callers count pages from 1, while m_currentPage counts from 0.
 */
#include "roomlist/coursewarepreview.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/httpdownloader.h"
#include "roomlist/librarywindows.h"

namespace {
constexpr int kPageWidth = 600;
constexpr int kPageHeight = 306;

// One arg() call fills all three places, so `picture` is a base path: ":/btn/btn_ppt_left" needs
// ":/btn/btn_ppt_left_hover" and ":/btn/btn_ppt_left_pressed" beside it.
QPushButton* pageButton(QWidget* parent, const char* name, const QString& picture) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setMaximumSize(22, 24);
    button->setStyleSheet(QString("QPushButton { border: none; background-image: url(%1); }"
                                  "QPushButton:hover { background-image: url(%1_hover); }"
                                  "QPushButton:pressed { background-image: url(%1_pressed); }")
                              .arg(picture));
    return button;
}
}  // namespace

CoursewarePreview::CoursewarePreview(QWidget* parent) : QWidget(parent) {
    setObjectName("CoursewarePreview");
    setWindowTitle(tr("预览"));
    resize(600, 400);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the grey from spreading to the child widgets.
    setStyleSheet("#CoursewarePreview { background-color: #666666; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    DialogTitleBarStyle topStyle;
    topStyle.barName = "TopFrameBg";
    topStyle.background = "rgba(0, 0, 0, 128)";
    topStyle.titleName = "labelWarename";
    topStyle.titleStyle = "color: white; font: 16px \"微软雅黑\";";
    topStyle.buttons = TitleBarButtons::SpriteClose;
    // This title stands until setWareName replaces it.
    const DialogTitleBar top = makeDialogTitleBar(this, QString::fromUtf8("高中物理电磁感应.ppt"), topStyle);
    top.bar->setMinimumWidth(600);
    top.bar->setFixedHeight(40);
    top.row->setSpacing(0);
    top.row->setContentsMargins(0, 0, 10, 0);
    m_name = top.title;
    m_name->setFixedSize(200, 40);
    m_name->setAlignment(Qt::AlignCenter);
    QPushButton* close = top.close;
    layout->addWidget(top.bar);

    auto* body = new QWidget(this);
    body->setObjectName("widget");
    body->setMaximumSize(600, 360);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(2);
    column->setContentsMargins(0, 10, 0, 0);
    m_pages = new QWidget(body);
    m_pages->setObjectName("widgetWeb");
    // The page labels lie in this area without a layout, so it cannot learn its height from them
    // and could be squeezed below a picture's height.
    m_pages->setMinimumHeight(kPageHeight);
    column->addWidget(m_pages);
    auto* pager = new QHBoxLayout;
    pager->setSpacing(1);
    pager->addStretch();
    m_prev = pageButton(body, "pushButtonPrev", ":/btn/btn_ppt_left");
    pager->addWidget(m_prev);
    m_counter = new QLabel(body);
    m_counter->setObjectName("labelPageBg");
    m_counter->setFixedSize(56, 24);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setStyleSheet(
        "color: rgb(221, 221, 221); font-size: 12px;"
        "background-image: url(:/btn/btn_ppt_page_index);");
    pager->addWidget(m_counter);
    m_next = pageButton(body, "pushButtonNext", ":/btn/btn_ppt_right");
    pager->addWidget(m_next);
    pager->addStretch();
    column->addLayout(pager);
    column->addStretch(1);
    layout->addWidget(body);
    LibraryWindows::makeFrameless(this);

    m_downloader = new HttpDownloader(this);
    // Connected before close(), as slots run in the order of connection: listeners called directly
    // hear of the closing first.
    connect(close, &QPushButton::clicked, this, &CoursewarePreview::beAboutToClose);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_downloader, &HttpDownloader::finished, this, &CoursewarePreview::onPageArrived);
    // setCurrentIndex counts from 1, so the index itself names the previous page and the index
    // plus 2 the next: at index 2, which is page 3, the buttons ask for pages 2 and 4.
    connect(m_prev, &QPushButton::clicked, this, [this] { setCurrentIndex(m_currentPage); });
    connect(m_next, &QPushButton::clicked, this, [this] { setCurrentIndex(m_currentPage + 2); });
}

void CoursewarePreview::setWareName(const QString& name) { m_name->setText(name); }

void CoursewarePreview::setUrlList(const QStringList& urls) {
    // Stored before any download starts, because onPageArrived drops an address that is not in
    // this list.
    m_urls = urls;
    qDebug() << "preview pages" << urls.size() << urls;
    setPageNumber(urls.size());
    showCounter();
    // Views exist first: pages in the disk cache arrive before startTask returns.
    for (const QString& url : urls) m_downloader->startTask(url, true);
}

void CoursewarePreview::setPageNumber(int count) {
    m_pageCount = count;
    // The list still holds the deleted pointers after this, so it is emptied at once, before new
    // labels are appended.
    qDeleteAll(m_views);
    m_views.clear();
    m_pageBytes.clear();
    for (int i = 0; i < count; ++i) {
        auto* view = new QLabel(m_pages);
        // The labels share one position, so they start hidden and setCurrentIndex shows the one
        // that is wanted.
        view->hide();
        m_views.append(view);
    }
    updatePage();
}

void CoursewarePreview::onPageArrived(const QByteArray& data, const QString& url) {
    // Drops a late answer for a list that has since been replaced.
    if (!m_urls.contains(url)) return;
    // Data that cannot be decoded gives a null image of width 0, which setImage refuses.
    const QImage image = QImage::fromData(data);
    // Pages may share an address: each of them gets the picture.
    for (int i = 0; i < m_urls.size(); ++i)
        if (m_urls.at(i) == url) setImage(i, image);
    setCurrentIndex(1);
}

void CoursewarePreview::setImage(int index, const QImage& image) {
    if (index < 0 || index >= m_views.size() || image.width() <= 0) return;
    QLabel* view = m_views.at(index);
    view->setGeometry(0, 0, kPageWidth, kPageHeight);
    view->setFixedSize(kPageWidth, kPageHeight);
    // The aspect ratio is given up to fill the area: a 1200 x 900 picture becomes 600 x 306,
    // halved in width but cut to about a third in height.
    view->setPixmap(
        QPixmap::fromImage(image.scaled(kPageWidth, kPageHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    // A filled label is left hidden even if it belongs to the current page, so a call of
    // setCurrentIndex has to follow.
    view->hide();
}

void CoursewarePreview::setCurrentIndex(int page) {
    if (page < 1 || page > m_pageCount) return;
    // Hiding comes before showing: when the current page is asked for again, the other order would
    // leave it hidden. The old index is checked because the labels may have been rebuilt in a
    // smaller number.
    if (m_currentPage >= 0 && m_currentPage < m_views.size()) m_views.at(m_currentPage)->hide();
    m_views.at(page - 1)->show();
    m_currentPage = page - 1;
    showCounter();
    updatePage();
}

// With 5 pages, the previous button is off at index 0 and the next button at index 4; a single
// page turns both off.
void CoursewarePreview::updatePage() {
    m_prev->setEnabled(m_currentPage > 0);
    m_next->setEnabled(m_currentPage < m_pageCount - 1);
}

// The list is lengthened to the page count before writing, so pages may come in any order: with 5
// pages and page 4 first, five empty entries are made and index 3 is filled.
void CoursewarePreview::setImageData(int page, const QByteArray& bytes) {
    if (page < 1 || page > m_pageCount) return;
    while (m_pageBytes.size() < m_pageCount) m_pageBytes.append(QByteArray());
    m_pageBytes[page - 1] = bytes;
}

// Index 2 of 12 pages reads "3/12".
void CoursewarePreview::showCounter() {
    m_counter->setText(tr("%1/").arg(m_currentPage + 1) + tr("%1").arg(m_pageCount));
}
