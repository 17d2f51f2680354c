#include "roomlist/uploadvideodialog.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

uploadVideoDialog::uploadVideoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("uploadVideoDialog");
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("Uploading cloud videos"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName("ButtonCancel");
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
