#include "roomlist/deletevideodialog.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

DeleteVideoDialog::DeleteVideoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("DeleteVideoDialog");
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("Deleting cloud videos"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName("ButtonCancel");
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
