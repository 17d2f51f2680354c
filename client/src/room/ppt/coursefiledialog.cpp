#include "room/ppt/coursefiledialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "wapper/apiwrapper.h"

CourseFileDialog::CourseFileDialog(QWidget* parent, bool shareFile) : QDialog(parent), m_shareFile(shareFile) {
    setObjectName("CourseFileDialog");
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    m_return = new QPushButton(this);
    m_return->setObjectName("pushButton");
    m_search = new QLineEdit(this);
    m_search->setObjectName("lineEdit");
    m_upload = new QPushButton(QString::fromUtf8("上传课件"), this);
    m_upload->setObjectName("pushButton_upload");
    bar->addWidget(m_return);
    bar->addStretch();
    bar->addWidget(m_search);
    bar->addWidget(m_upload);
    layout->addLayout(bar);
    m_files = new QListWidget(this);
    m_files->setObjectName("listWidget");
    layout->addWidget(m_files);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName("pushButtonCancel");
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApiWrapper::instance(), &ApiWrapper::getFileShareList, this, &CourseFileDialog::onShareListReady);
}

void CourseFileDialog::setOctId(const QString& octId) {
    if (!m_shareFile) return;
    m_octId = octId;
    ApiWrapper::instance()->callClientFileShareList(octId);
}

void CourseFileDialog::HideUploadButton() {
    m_upload->hide();
    m_search->hide();
    m_return->setEnabled(false);
}

void CourseFileDialog::onShareListReady(QString octId, QVariantList list) {
    if (!m_shareFile || octId != m_octId) return;
    m_files->clear();
    for (const QVariant& file : list) m_files->addItem(file.toMap().value("file_name").toString());
}
