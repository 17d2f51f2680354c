/*
 * Builds a placeholder page with a notice and a Back button; the page switches no view itself but
 * turns the click into a signal for its owner.
 */
#include "roomlist/jtchighdeiveselectwidget.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

JtcHighDeiveSelectWidget::JtcHighDeiveSelectWidget(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The advanced options page"));
    auto* back = new QPushButton(tr("Back"), this);
    back->setObjectName("pushButtonBack");
    layout->addWidget(back, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(back, &QPushButton::clicked, this, &JtcHighDeiveSelectWidget::sendHighDeiveSelectWidget);
}
