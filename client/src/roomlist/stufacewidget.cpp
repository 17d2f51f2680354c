#include "roomlist/stufacewidget.h"

#include "ui_stufacewidget.h"
#include "wapper/apiwrapper.h"

StuFaceWidget::StuFaceWidget(QWidget* parent) : QWidget(parent), ui(new Ui::StuFaceWidget) {
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    FaceWindow::showFace(ui->widgetBg, ApiWrapper::instance()->isLoginAsTeacher());
}

StuFaceWidget::~StuFaceWidget() { delete ui; }

VideoWidgetThumb* StuFaceWidget::thumb() const { return ui->widgetBg; }

void StuFaceWidget::mousePressEvent(QMouseEvent* event) {
    m_drag.press(this, event, "StuFaceWidget::mousePressEvent");
    QWidget::mousePressEvent(event);
}

void StuFaceWidget::mouseMoveEvent(QMouseEvent* event) { m_drag.move(this, event); }

void StuFaceWidget::mouseReleaseEvent(QMouseEvent* event) {
    m_drag.release(event);
    QWidget::mouseReleaseEvent(event);
}
