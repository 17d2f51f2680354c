/*
 * Keeps a document's web page, its page label and its thumbnail strip in step with one another and
 * with the teacher's position. The web page's bridge reports the page on screen, which sets the
 * label and the strip; a click in the strip goes the other way, as a page jump. DocumentViewModel
 * supplies the thumbnails, the title and the teacher's page, and its change signal refreshes the
 * strip and the student's sign. On show and resize the web page is fitted to its aspect and the
 * controls are pushed clear of the widgets lying over them.
 */
#include "room/ppt/documentwidgetview.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "room/ppt/covpptmainwidget.h"
#include "room/ppt/documentviewmodel.h"
#include "ui_documentwidgetview.h"
#include "wapper/apiwrapper.h"
#include "wapper/opremovewidgetpage.h"

namespace {

// The document pages' aspect.
const int kPageWidth = 1098;
const int kPageHeight = 608;
// Between the page controls and a widget over the page's corner.
const int kClearance = 10;
// The label row's own margins.
const int kRowMargin = 8;

}  // namespace

DocumentWidgetView::DocumentWidgetView(const QString& docId, QWidget* parent)
    : DocumentWidgetView(docId, parent, Timings()) {}

DocumentWidgetView::DocumentWidgetView(const QString& docId, QWidget* parent, const Timings& timings,
                                       const ZvDocObject::Outlets& outlets)
    : QWidget(parent), ui(new Ui::DocumentWidgetView), m_docId(docId), m_timings(timings) {
    ui->setupUi(this);
    // The web view is fitted to the area, never the other way round: the area may shrink.
    ui->widget->setMinimumSize(1, 1);
    m_h5View = new H5DocumentWidget(docId, this, timings.h5, outlets);
    ui->h5DocLayout->addWidget(m_h5View);

    // Until the first page shows, the page is covered by the loading sign: a web page that is being
    // made is white, which reads as an empty document.
    m_loadingSign = new QWidget(ui->widget);
    m_loadingSign->setObjectName("loadingSign");
    m_loadingSign->setAttribute(Qt::WA_StyledBackground, true);
    m_loadingSign->setStyleSheet(
        "QWidget#loadingSign{background:#f4f4f4}QLabel#loadingText{color:#666666;font-size:16px}"
        "QPushButton#btnRetryLoad{color:#ffffff;background:#23dd76;border:none;border-radius:3px;"
        "padding:4px 16px;font-size:14px}");
    auto* signLayout = new QVBoxLayout(m_loadingSign);
    m_loadingText = new QLabel(tr("Loading the document..."), m_loadingSign);
    m_loadingText->setObjectName("loadingText");
    m_loadingText->setAlignment(Qt::AlignCenter);
    m_loadingText->setWordWrap(true);
    m_retryButton = new QPushButton(tr("Try again"), m_loadingSign);
    m_retryButton->setObjectName("btnRetryLoad");
    m_retryButton->setCursor(Qt::PointingHandCursor);
    m_retryButton->hide();
    signLayout->addStretch();
    signLayout->addWidget(m_loadingText);
    signLayout->addSpacing(12);
    signLayout->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    signLayout->addStretch();
    // The loading sign is in no layout, so nothing resizes it by itself: the filter watches the
    // web page and copies its geometry to the sign.
    m_h5View->installEventFilter(this);
    connect(m_h5View->bridge(), &ZvDocObject::pptLoaded, m_loadingSign, &QWidget::hide);
    connect(m_h5View, &H5Widget::loadFailed, this, &DocumentWidgetView::showLoadFailure);
    connect(m_retryButton, &QPushButton::clicked, this, &DocumentWidgetView::retryLoad);

    buildPageControls();
    connect(ui->widgetThumbs, &COvPPTMainWidget::goPage, m_h5View, &H5Widget::jumpPage);
    connect(ui->btnExpand, &QPushButton::clicked, this, [this](bool checked) {
        if (ApiWrapper::instance()->isLoginAsStudent()) return;
        ui->widgetThumbs->setVisible(checked);
    });
    setPageId(docId, this);
    setDrawEnable(true);
    connect(m_h5View, &H5Widget::pageChanged, ui->widgetThumbs, &COvPPTMainWidget::setCurrentIndex);
    connect(m_h5View->bridge(), &ZvDocObject::pageShown, this, &DocumentWidgetView::onPageShown);
    connect(DocumentViewModel::instance(), &DocumentViewModel::docChanged, this, [this](const QString& id) {
        if (id != m_docId) return;
        const QStringList urls = DocumentViewModel::instance()->thumbUrls(id);
        // A record without page images leaves the strip as it is. A page that has not been on
        // screen yet needs no filling here, since its first show reads the list itself.
        if (!urls.isEmpty() && isVisible()) ui->widgetThumbs->setList(urls);
        updateStepSign();
    });
}

void DocumentWidgetView::buildPageControls() {
    // The strip is on view from the start (its toggle is checked). A student's click on the toggle
    // does nothing, so a student gets no toggle.
    const bool student = ApiWrapper::instance()->isLoginAsStudent();
    ui->widgetThumbs->setVisible(ui->btnExpand->isChecked());
    ui->btnExpand->setVisible(!student);
    ui->btnExpand->setToolTip(tr("Show or hide the page pictures"));
    ui->btnExpand->setStyleSheet(
        "QPushButton#btnExpand{background:#3b3b3b;border:none;border-top-left-radius:4px;"
        "border-top-right-radius:4px}QPushButton#btnExpand:hover{background:#555555}");
    ui->widgetBtnBg->setMaximumHeight(24);
    ui->widgetBtnBg->setMinimumHeight(24);
    ui->horizontalLayout->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
    ui->horizontalLayout->setAlignment(ui->btnExpand, Qt::AlignBottom);

    m_pageLabel = new QLabel(ui->widgetBtnBg);
    m_pageLabel->setObjectName("labelPage");
    m_pageLabel->setMinimumWidth(80);
    m_pageLabel->setStyleSheet("QLabel#labelPage{color:#333333;font-size:13px}");
    ui->horizontalLayout->insertWidget(0, m_pageLabel);

    m_outOfStepSign = new QLabel(ui->widgetBtnBg);
    m_outOfStepSign->setObjectName("labelOutOfStep");
    m_outOfStepSign->setStyleSheet("QLabel#labelOutOfStep{color:#e6502c;font-size:13px}");
    m_followButton = new QPushButton(tr("Back to the teacher's page"), ui->widgetBtnBg);
    m_followButton->setObjectName("btnFollowTeacher");
    m_followButton->setCursor(Qt::PointingHandCursor);
    m_followButton->setStyleSheet(
        "QPushButton#btnFollowTeacher{color:#ffffff;background:#23dd76;border:none;border-radius:3px;"
        "padding:2px 8px;font-size:12px}");
    ui->horizontalLayout->addWidget(m_outOfStepSign);
    ui->horizontalLayout->addSpacing(6);
    ui->horizontalLayout->addWidget(m_followButton);
    m_outOfStepSign->hide();
    m_followButton->hide();

    // The strip in a row of its own, so that it can keep out of the corners.
    ui->verticalLayout->removeWidget(ui->widgetThumbs);
    // Taking the strip out and adding its row again puts it at the bottom of the vertical layout.
    // The row's left and right margins are what placeControls later changes to move the strip.
    m_stripRow = new QHBoxLayout;
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(0);
    m_stripRow->addWidget(ui->widgetThumbs);
    ui->verticalLayout->addLayout(m_stripRow);
    connect(m_followButton, &QPushButton::clicked, this, [this] {
        int page = -1;
        int step = -1;
        // The position is read at the click, not when the sign appeared, so the student lands on
        // the page and step the teacher has reached by now. Without a stored position the click
        // does nothing.
        if (DocumentViewModel::instance()->getPageInfo(m_docId, page, step) && page > 0)
            m_h5View->bridge()->jumpPpt(page, step);
    });
}

void DocumentWidgetView::keepControlsClearOf(const QList<QWidget*>& overlays) {
    // A new call replaces the earlier overlays. They are held as guarded pointers because they
    // belong to others: one deleted later reads as null and is skipped.
    m_clearOf.clear();
    for (QWidget* overlay : overlays) m_clearOf << overlay;
    placeControls();
}

void DocumentWidgetView::placeControls() {
    if (m_clearOf.isEmpty()) return;
    // The band of the label row and the strip, in the window; what lies over it in the page's left half
    // pushes the controls right, in its right half left.
    QWidget* window = this->window();
    const QPoint origin = mapTo(window, QPoint());
    const QRect band(origin.x(), origin.y() + ui->widgetBtnBg->y(), width(), height() - ui->widgetBtnBg->y());
    int left = 0;
    int right = 0;
    for (const QPointer<QWidget>& overlay : m_clearOf) {
        // mapTo needs the window to be an ancestor of the overlay, so overlays in another window
        // are left out. isHidden is true only for a widget hidden itself, so an overlay still
        // counts while its parents are not on screen yet.
        if (!overlay || overlay->window() != window || overlay->isHidden()) continue;
        const QRect place(overlay->mapTo(window, QPoint()), overlay->size());
        if (place.bottom() < band.top() || place.top() > band.bottom()) continue;
        // The widest overlay on each side decides. QRect's right() is the last pixel inside, hence
        // the + 1: with the band from x 100 to 1099, an overlay ending at 219 gives left = 219 + 1
        // + 10 - 100 = 130, and one starting at 1000 gives right = 1099 + 1 + 10 - 1000 = 110.
        if (place.center().x() < band.center().x())
            left = qMax(left, place.right() + 1 + kClearance - band.left());
        else
            right = qMax(right, band.right() + 1 + kClearance - place.left());
    }
    // The label row never goes below its own margin of 8, while the strip may use the full width
    // when a side is free.
    ui->horizontalLayout->setContentsMargins(qMax(kRowMargin, left), 0, qMax(kRowMargin, right), 0);
    m_stripRow->setContentsMargins(left, 0, right, 0);
}

void DocumentWidgetView::onPageShown(int page, int count) {
    // Pages count from 1, and m_shownPage keeps 0 for "nothing shown yet", which updateStepSign
    // relies on.
    if (page < 1) return;
    m_shownPage = page;
    m_pageLabel->setText(count > 0 ? tr("Page %1 / %2").arg(page).arg(count) : tr("Page %1").arg(page));
    // The strip follows at once too (its own feed is the held page change).
    ui->widgetThumbs->setCurrentIndex(page);
    updateStepSign();
}

void DocumentWidgetView::showLoadFailure() {
    const QString name = DocumentViewModel::instance()->title(m_docId);
    m_loadingText->setText(name.isEmpty() ? tr("The document could not be loaded.")
                                          : tr("The document \"%1\" could not be loaded.").arg(name));
    m_retryButton->show();
    // The sign may have been hidden by an earlier pptLoaded, so it is shown again and raised above
    // the web page.
    m_loadingSign->show();
    m_loadingSign->raise();
}

// The sign stays up during the new attempt: pptLoaded takes it away, or another loadFailed brings
// the message and the button back through showLoadFailure.
void DocumentWidgetView::retryLoad() {
    m_retryButton->hide();
    m_loadingText->setText(tr("Loading the document..."));
    m_h5View->reload();
}

void DocumentWidgetView::updateStepSign() {
    int page = -1;
    int step = -1;
    const bool known = DocumentViewModel::instance()->getPageInfo(m_docId, page, step) && page > 0;
    // Only pages are compared, not steps: a student on page 3 with the teacher on 5 gets the sign,
    // one on page 5 at another step does not. Before the first page shows, or without a teacher's
    // position, there is nothing to compare and the sign stays hidden.
    const bool away = ApiWrapper::instance()->isLoginAsStudent() && known && m_shownPage > 0 && m_shownPage != page;
    if (away) m_outOfStepSign->setText(tr("The teacher is on page %1").arg(page));
    m_outOfStepSign->setVisible(away);
    m_followButton->setVisible(away);
}

bool DocumentWidgetView::eventFilter(QObject* watched, QEvent* event) {
    // The loading sign covers exactly the web page.
    if (watched == m_h5View && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        m_loadingSign->setGeometry(m_h5View->geometry());
        m_loadingSign->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// Closing the page on the teacher's client also withdraws it from the class; a student's closing
// stays local.
DocumentWidgetView::~DocumentWidgetView() {
    // The sample page of the device check is no page of the class.
    if (ApiWrapper::instance()->isLoginAsTeacher() && m_docId != H5DocumentWidget::kSampleId)
        OpRemoveWidgetPage::instance()->removePage(m_docId);
    delete ui;
}

COvPPTMainWidget* DocumentWidgetView::thumbStrip() const { return ui->widgetThumbs; }

QPushButton* DocumentWidgetView::expandButton() const { return ui->btnExpand; }

void DocumentWidgetView::processDraw(const QVariantMap& tool) { m_h5View->processDrawData(tool); }

void DocumentWidgetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The overlays may have moved or been hidden while this page was off screen, so the margins
    // are worked out on every show, not just the first.
    placeControls();
    if (!m_firstShow) return;
    m_firstShow = false;
    const QStringList urls = DocumentViewModel::instance()->thumbUrls(m_docId);
    qDebug() << "thumbnails of" << m_docId << urls;
    if (!urls.isEmpty()) {
        QPointer<DocumentWidgetView> self(this);
        // The list is the one read at this first show. With this as the timer's context, a page
        // destroyed before the delay ends gets no call.
        QTimer::singleShot(m_timings.stripFillMs, this, [self, urls] {
            if (self) self->ui->widgetThumbs->setList(urls);
        });
    }
    resizeH5Widget();
}

void DocumentWidgetView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    resizeH5Widget();
    placeControls();
}

void DocumentWidgetView::resizeH5Widget() {
    const int width = ui->widget->width();
    const int height = ui->widget->height();
    qDebug() << "document area" << width << height;
    // The side that runs out first decides. An area of 1200 by 600 would need a height of 1200 *
    // 608 / 1098 = 664, more than 600, so the height rules and the view becomes 1083 by 600. An
    // area of 1098 by 700 needs only 608, so the width rules: 1098 by 608. Integer division rounds
    // down, so the result does not exceed the area.
    if (width * kPageHeight / kPageWidth > height)
        m_h5View->setFixedSize(height * kPageWidth / kPageHeight, height);
    else
        m_h5View->setFixedSize(width, width * kPageHeight / kPageWidth);
}
