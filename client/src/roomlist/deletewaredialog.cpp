#include "roomlist/deletewaredialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"

DeleteWareDialog::DeleteWareDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("DeleteWareDialog");
    setWindowTitle("Dialog");
    setFixedSize(600, 400);
    setStyleSheet("#DeleteWareDialog { background-color: white; } QLabel { font: 20px \"微软雅黑\"; color: #333333; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* close = nullptr;
    layout->addWidget(LibraryWindows::titleStrip(this, QString::fromUtf8("删除课件"), &close, true));
    auto* body = new QWidget(this);
    body->setObjectName("widget");
    body->setFixedSize(600, 360);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 20);
    column->addStretch();
    auto* hint = new QLabel(QString::fromUtf8("确定删除选择的课件吗？"), body);
    hint->setObjectName("labelHint");
    hint->setAlignment(Qt::AlignCenter);
    hint->setMinimumSize(600, 30);
    hint->setMaximumHeight(30);
    column->addWidget(hint);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    QToolButton* ok = LibraryWindows::bigButton(body, "ButtonOk", QString::fromUtf8("确定"), true);
    QToolButton* cancel = LibraryWindows::bigButton(body, "ButtonCancel", QString::fromUtf8("取消"), false);
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    layout->addWidget(body);
    LibraryWindows::makeFrameless(this);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancel, &QToolButton::clicked, this, &DeleteWareDialog::beAboutToClose);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);
}

void DeleteWareDialog::on_ButtonOk_clicked() {
    ApiWrapper::instance()->callRemoveCourseware(m_url, m_id);
    accept();
}
