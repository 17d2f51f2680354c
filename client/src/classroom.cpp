#include "classroom.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/messagetip.h"
#include "common/notbuiltnotice.h"
#include "wapper/signalopbase.h"

ClassRoom::ClassRoom(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Classroom"));
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The classroom"));
    m_lockState = new QLabel(this);
    m_lockState->setObjectName("lockState");
    m_lockState->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_lockState);
    auto* leaveButton = new QPushButton(tr("Leave"), this);
    leaveButton->setObjectName("leaveButton");
    layout->addWidget(leaveButton);
    connect(leaveButton, &QPushButton::clicked, this, &ClassRoom::leave);
    resize(640, 400);
}

void ClassRoom::showRightTopWidget() {}

void ClassRoom::clientLock() { m_lockState->setText(m_bLock ? tr("Locked") : tr("Unlocked")); }

void ClassRoom::showTip(const QString& text, int ms) {
    if (!m_tip) m_tip = new MessageTip(this);
    m_tip->showTextCenterIn(this, text, ms);
}

void ClassRoom::onViewFile(QString file) {
    if (m_bLock) {
        showTip(tr("Can't open directory in locked mode."), kLockedTipMs);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void ClassRoom::leave() {
    SignalOpBase::IsReceiveLock = false;
    emit logout();
}
