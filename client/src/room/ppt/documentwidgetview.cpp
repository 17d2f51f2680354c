#include "room/ppt/documentwidgetview.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include "room/ppt/covpptmainwidget.h"
#include "room/ppt/documentviewmodel.h"
#include "ui_documentwidgetview.h"
#include "wapper/apiwrapper.h"
#include "wapper/opremovewidgetpage.h"

namespace {

// The document pages' aspect.
const int kPageWidth = 1098;
const int kPageHeight = 608;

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
    ui->widgetThumbs->hide();
    ui->btnExpand->hide();
    connect(ui->widgetThumbs, &COvPPTMainWidget::goPage, m_h5View, &H5Widget::jumpPage);
    connect(ui->btnExpand, &QPushButton::clicked, this, [this](bool checked) {
        if (ApiWrapper::instance()->isLoginAsStudent()) return;
        ui->widgetThumbs->setVisible(checked);
    });
    setPageId(docId, this);
    setDrawEnable(true);
    connect(m_h5View, &H5Widget::pageChanged, ui->widgetThumbs, &COvPPTMainWidget::setCurrentIndex);
    connect(DocumentViewModel::instance(), &DocumentViewModel::docChanged, this, [this](const QString& id) {
        if (id != m_docId) return;
        const QStringList urls = DocumentViewModel::instance()->thumbUrls(id);
        if (!urls.isEmpty() && isVisible()) ui->widgetThumbs->setList(urls);
    });
}

DocumentWidgetView::~DocumentWidgetView() {
    // The sample page of the device check is no page of the class.
    if (ApiWrapper::instance()->isLoginAsTeacher() && m_docId != H5DocumentWidget::kSampleId)
        OpRemoveWidgetPage::instance()->removePage(m_docId);
    delete ui;
}

COvPPTMainWidget* DocumentWidgetView::thumbStrip() const { return ui->widgetThumbs; }

void DocumentWidgetView::processDraw(const QVariantMap& tool) { m_h5View->processDrawData(tool); }

void DocumentWidgetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_firstShow) return;
    m_firstShow = false;
    const QStringList urls = DocumentViewModel::instance()->thumbUrls(m_docId);
    qDebug() << "thumbnails of" << m_docId << urls;
    if (!urls.isEmpty()) {
        QPointer<DocumentWidgetView> self(this);
        QTimer::singleShot(m_timings.stripFillMs, this, [self, urls] {
            if (self) self->ui->widgetThumbs->setList(urls);
        });
    }
    resizeH5Widget();
}

void DocumentWidgetView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    resizeH5Widget();
}

void DocumentWidgetView::resizeH5Widget() {
    const int width = ui->widget->width();
    const int height = ui->widget->height();
    qDebug() << "document area" << width << height;
    if (width * kPageHeight / kPageWidth > height)
        m_h5View->setFixedSize(height * kPageWidth / kPageHeight, height);
    else
        m_h5View->setFixedSize(width, width * kPageHeight / kPageWidth);
}
