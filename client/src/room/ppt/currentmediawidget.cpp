#include "room/ppt/currentmediawidget.h"

#include <QEvent>

#include "common/widgetresources.h"
#include "ui_currentmediawidget.h"
#include "wapper/apiwrapper.h"

CurrentMediaWidget::CurrentMediaWidget(QWidget* parent) : QWidget(parent), ui(new Ui_CurrentMediaWidget) {
    zvInitWidgetResources();
    ui->setupUi(this);
    m_name = ui->btn_name->text();
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->btn_name, &QPushButton::clicked, this, &CurrentMediaWidget::slot_clickName);
    connect(ui->btn_close, &QPushButton::clicked, this, &CurrentMediaWidget::slot_clickClose);
    // A picture-only button: its name for screen readers.
    ui->btn_close->setAccessibleName(tr("关闭"));
    if (ApiWrapper::instance()->isLoginAsStudent()) ui->btn_close->hide();
    // The name takes the room the close button leaves; a longer one is cut with "…".
    ui->btn_name->setSizePolicy(QSizePolicy::Ignored, ui->btn_name->sizePolicy().verticalPolicy());
    ui->horizontalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui->btn_name->installEventFilter(this);
}

CurrentMediaWidget::~CurrentMediaWidget() { delete ui; }

void CurrentMediaWidget::setName(const QString& name, QWidget* page, const QString& id) {
    m_id = id;
    m_page = page;
    m_name = name;
    fitName();
    ui->btn_close->setVisible(name != tr("White Board"));
    if (ApiWrapper::instance()->isLoginAsStudent()) ui->btn_close->hide();
}

void CurrentMediaWidget::fitName() {
    QPushButton* button = ui->btn_name;
    const QString shown =
        button->fontMetrics().elidedText(m_name, Qt::ElideRight, qMax(0, button->contentsRect().width()));
    if (button->text() != shown) button->setText(shown);
    const QString tip = shown == m_name ? QString() : m_name;
    if (button->toolTip() != tip) button->setToolTip(tip);
    // A reader hears the whole name, not the cut one.
    if (button->accessibleName() != m_name) button->setAccessibleName(m_name);
}

bool CurrentMediaWidget::eventFilter(QObject* watched, QEvent* event) {
    // The style sheet's font arrives at polish; the width once the layout has placed the button.
    if (watched == ui->btn_name &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange || event->type() == QEvent::Polish))
        fitName();
    return QWidget::eventFilter(watched, event);
}

void CurrentMediaWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    slot_clickName();
}

void CurrentMediaWidget::slot_clickName() { emit sig_clickName(m_id, m_page); }

// The title goes with the page here, not the id.
void CurrentMediaWidget::slot_clickClose() { emit sig_clickClose(m_name, m_page); }
