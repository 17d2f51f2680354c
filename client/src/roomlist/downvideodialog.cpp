#include "roomlist/downvideodialog.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

DownVideoDialog::DownVideoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("DownVideoDialog");
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("Downloading cloud videos"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName("ButtonCancel");
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
