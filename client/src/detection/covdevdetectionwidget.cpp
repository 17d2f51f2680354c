#include "detection/covdevdetectionwidget.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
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

void COvDevDetectionWidget::startCheck(ClassRoom* room) {
    m_room = room;
    m_running = true;
    // Reported after the caller has returned, like every other outcome.
    if (m_stopped) QTimer::singleShot(0, this, [this] { finish(false); });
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
    if (!m_running) return;
    m_running = false;
    // Passing joins the lesson's room and starts the class, as the real check does once it joined.
    if (passed) {
        LoginManager::instance()->roomLogin();
        if (m_room) m_room->startClass();
    }
    emit checkFinished(passed);
}
