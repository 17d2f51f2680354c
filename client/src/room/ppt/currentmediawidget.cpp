#include "room/ppt/currentmediawidget.h"

#include "common/widgetresources.h"
#include "ui_currentmediawidget.h"
#include "wapper/apiwrapper.h"

CurrentMediaWidget::CurrentMediaWidget(QWidget* parent) : QWidget(parent), ui(new Ui_CurrentMediaWidget) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->btn_name, &QPushButton::clicked, this, &CurrentMediaWidget::slot_clickName);
    connect(ui->btn_close, &QPushButton::clicked, this, &CurrentMediaWidget::slot_clickClose);
    // A picture-only button: its name for screen readers.
    ui->btn_close->setAccessibleName(tr("关闭"));
    if (ApiWrapper::instance()->isLoginAsStudent()) ui->btn_close->hide();
}

CurrentMediaWidget::~CurrentMediaWidget() { delete ui; }

void CurrentMediaWidget::setName(const QString& name, QWidget* page, const QString& id) {
    m_id = id;
    m_page = page;
    m_name = name;
    ui->btn_name->setText(name);
    ui->btn_close->setVisible(name != tr("White Board"));
    if (ApiWrapper::instance()->isLoginAsStudent()) ui->btn_close->hide();
}

void CurrentMediaWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    slot_clickName();
}

void CurrentMediaWidget::slot_clickName() { emit sig_clickName(m_id, m_page); }

// The title goes with the page here, not the id.
void CurrentMediaWidget::slot_clickClose() { emit sig_clickClose(m_name, m_page); }
