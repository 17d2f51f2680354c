/*
 * Confirms a delete with the shared form; id and url must be set before OK, which sends them and
 * accepts without awaiting a reply.
 */
#include "roomlist/deletewaredialog.h"

#include <QLabel>
#include <QToolButton>

#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"

DeleteWareDialog::DeleteWareDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("DeleteWareDialog");
    LibraryWindows::confirmForm(this, QString::fromUtf8("删除课件"), QString::fromUtf8("确定删除选择的课件吗？"));
    findChild<QLabel*>("labelHint")->setMaximumHeight(30);
    // Relays Cancel as a signal; the button exists once confirmForm has run.
    connect(findChild<QToolButton*>("ButtonCancel"), &QToolButton::clicked, this, &DeleteWareDialog::beAboutToClose);
    QMetaObject::connectSlotsByName(this);
}

void DeleteWareDialog::on_ButtonOk_clicked() {
    ApiWrapper::instance()->callRemoveCourseware(m_url, m_id);
    accept();
}
