#include "roomlist/stufacewidget.h"

#include "ui_stufacewidget.h"
#include "wapper/apiwrapper.h"

StuFaceWidget::StuFaceWidget(QWidget* parent) : QWidget(parent), ui(new Ui::StuFaceWidget) {
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    const bool teacher = ApiWrapper::instance()->isLoginAsTeacher();
    FaceWindow::showFace(ui->widgetBg, teacher);
    // The other member's face, named as on the classroom's face page, which it stands in for while
    // another page is on view.
    ui->widgetBg->setAccessibleName(teacher ? tr("学生面部视频") : tr("老师面部视频"));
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
