/*
 * Holds one page's title, id and widget for a list row and sends them back in its signals.
 * setName() has to come before the row is used: the page pointer is null until then, and a close
 * carries nothing else.
 */
#include "room/ppt/pptname.h"

#include <QDebug>
#include <QPainter>
#include <QStyleOption>

#include "common/widgetresources.h"
#include "ui_pptname.h"
#include "wapper/apiwrapper.h"

PptName::PptName(QWidget* parent) : QWidget(parent), ui(new Ui_PptName) {
    zvInitWidgetResources();
    ui->setupUi(this);
    // Adding the row to the list's layout gives it a parent and drops the Tool window type, so it
    // shows inside the list.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // A picture-only button: its name for screen readers.
    ui->ButtonClose->setAccessibleName(tr("关闭"));
    if (ApiWrapper::instance()->isLoginAsStudent()) ui->ButtonClose->hide();
}

PptName::~PptName() { delete ui; }

void PptName::setName(const QString& title, QWidget* page, const QString& id) {
    m_id = id;
    m_title = title;
    m_page = page;
    ui->labelname->setText(title);
    // The whiteboard is recognised by its translated title alone.
    if (title == tr("White Board")) ui->ButtonClose->hide();
}

void PptName::on_ButtonClose_clicked() {
    qDebug() << "OOOOOOOOOOOOOOOOOOOOOOO";
    emit closewidget(m_page);
}

// Any mouse button counts, but a left press on the close button stays with that button and does
// not also show the page.
void PptName::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    qDebug() << "DSSSSSSSSSSSSSSSSSSSSSSSSS";
    emit showwidget(m_page, m_id, m_title);
}

void PptName::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
