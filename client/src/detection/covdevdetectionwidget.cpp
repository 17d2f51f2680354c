#include "detection/covdevdetectionwidget.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QVBoxLayout>

#include "classroom.h"
#include "common/notbuiltnotice.h"
#include "login/loginmanager.h"

COvDevDetectionWidget::COvDevDetectionWidget(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Device check"));
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The pre-class device check"));
    auto* continueButton = new QPushButton(tr("Continue"), this);
    continueButton->setObjectName("continueButton");
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName("closeButton");
    layout->addWidget(continueButton);
    layout->addWidget(closeButton);
    connect(continueButton, &QPushButton::clicked, this, [this] { finish(true); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

bool COvDevDetectionWidget::startCheck(ClassRoom* room) {
    if (m_stopped) return false;
    m_room = room;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    return m_passed && !m_stopped;
}

void COvDevDetectionWidget::stopCheck() {
    m_stopped = true;
    finish(false);
}

void COvDevDetectionWidget::closeEvent(QCloseEvent* event) {
    stopCheck();
    event->accept();
}

void COvDevDetectionWidget::finish(bool passed) {
    m_passed = passed;
    // Passing joins the lesson's room and starts the class, as the real check does once it joined.
    if (passed && m_loop) {
        LoginManager::instance()->roomLogin();
        if (m_room) m_room->startClass();
    }
    if (m_loop) m_loop->quit();
}
