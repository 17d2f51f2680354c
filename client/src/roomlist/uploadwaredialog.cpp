#include "roomlist/uploadwaredialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UploadWareDialog::UploadWareDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("UploadWareDialog");
    setFixedSize(600, 400);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromUtf8("上传课件"), this);
    title->setObjectName("labelTitle");
    layout->addWidget(title);
    layout->addStretch();
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName("ButtonCancel");
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void UploadWareDialog::initUI() {}
