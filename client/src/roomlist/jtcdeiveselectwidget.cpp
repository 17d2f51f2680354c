/*
 * Builds a placeholder page whose one button does nothing itself: its click is passed on as a
 * signal for the owner to act on, while closeDevice() only raises a counter.
 */
#include "roomlist/jtcdeiveselectwidget.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

JtcDeiveSelectWidget::JtcDeiveSelectWidget(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The system settings page"));
    auto* advanced = new QPushButton(tr("Advanced options"), this);
    advanced->setObjectName("pushButtonHigh");
    layout->addWidget(advanced, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(advanced, &QPushButton::clicked, this, &JtcDeiveSelectWidget::sendHighDeiveSelectWidget);
}

void JtcDeiveSelectWidget::closeDevice() { ++m_closeDeviceCount; }
