/*
 * Builds the shared confirmation form first, because connectSlotsByName finds ButtonOk by name,
 * then turns OK into a delete request for the stored ids.
 */
#include "roomlist/deletevideodialog.h"

#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"

DeleteVideoDialog::DeleteVideoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("DeleteVideoDialog");
    LibraryWindows::confirmForm(this, QString::fromUtf8("删除视频"), QString::fromUtf8("确定删除选择的视频吗？"));
    QMetaObject::connectSlotsByName(this);
}

void DeleteVideoDialog::on_ButtonOk_clicked() {
    ApiWrapper::instance()->callRemoveVideoCourseware(m_ids);
    accept();
}
