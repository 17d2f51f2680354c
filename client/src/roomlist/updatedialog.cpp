#include "roomlist/updatedialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Update"));
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The update dialog"));
    m_state = new QLabel(this);
    m_state->setObjectName("updateState");
    m_state->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_state);
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName("closeButton");
    layout->addWidget(closeButton);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    showState();
}

void UpdateDialog::ShowPage() {
    m_noUpdatePage = true;
    showState();
}

void UpdateDialog::IsRecordCanncel(bool allow) {
    m_recordCancel = allow;
    showState();
}

void UpdateDialog::showState() {
    m_state->setText(m_noUpdatePage ? tr("The client is up to date.") : tr("A newer version is available."));
}
