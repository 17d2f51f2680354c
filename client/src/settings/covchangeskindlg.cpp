/*
 * Offers two skins as pictures and keeps exactly one preselected when it opens. A click on an
 * entry sends its id through onDealItemSelect() to setSelectedId(), which stores it and updates
 * the marks on the entries. Ok and Cancel differ only in the dialog's result: nothing is applied
 * or saved here, and Cancel does not put m_selectedId back.
 */
#include "settings/covchangeskindlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"
#include "settings/covskinitemwidget.h"

namespace {

// Builds one rule each for the normal, hover and pressed picture. The first arg() fills each %1
// with the name and the second each %2 with the variant, so "btnConfirm" with 1 gives
// btn_hover_1.png under the mouse. The button must carry the same object name or no rule applies.
QString pictureButtonStyle(const QString& name, int variant) {
    return QString(
               "QPushButton#%1{border-image: url(:/btn/btn/btn_normal_%2.png);}"
               "QPushButton#%1:hover{border-image: url(:/btn/btn/btn_hover_%2.png);}"
               "QPushButton#%1:pressed{border-image: url(:/btn/btn/btn_pressed_%2.png);}")
        .arg(name)
        .arg(variant);
}

}  // namespace

COvChangeSkinDlg::COvChangeSkinDlg(QWidget* parent) : QDialog(parent) {
    zvInitWidgetResources();
    // Adds to the present flags instead of replacing them, so the window remains a dialog.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->activateOn(this);
    resize(600, 400);
    setMaximumWidth(602);
    setWindowTitle(tr("ChangeSkin"));

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    DialogTitleBarStyle titleStyle;
    titleStyle.background = "#333333";
    titleStyle.titleStyle = "color: white; font-size: 14px; font-family: \"微软雅黑\";";
    titleStyle.centred = false;
    const DialogTitleBar title = makeDialogTitleBar(this, tr("ChangeSkin"), titleStyle);
    title.bar->setFixedHeight(40);
    outer->addWidget(title.bar);

    auto* content = new QWidget(this);
    content->setObjectName("widgetContent");
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet("QWidget#widgetContent{background: white; border: 1px solid #f1f1f1; border-top: 0px;}");
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setSpacing(20);
    contentLayout->setContentsMargins(20, 20, 20, 20);
    auto* list = new QListWidget(content);
    list->setObjectName("listWidget");
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::LeftToRight);
    // Icon mode would let the user drag the entries about; Static pins them to their places.
    list->setMovement(QListView::Static);
    list->setSpacing(16);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(
        "QListWidget{background: transparent; border: 0px;} QListWidget::item:selected{background: "
        "transparent;}");
    contentLayout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    auto* confirm = new QPushButton(tr("Ok"), content);
    confirm->setObjectName("btnConfirm");
    auto* cancel = new QPushButton(tr("Cancel"), content);
    cancel->setObjectName("btnCancel");
    // Two buttons of 270 and the gap of 20 make 560, which is what the side margins of 20 leave of
    // the 600 width.
    confirm->setFixedSize(270, 50);
    cancel->setFixedSize(270, 50);
    confirm->setStyleSheet(pictureButtonStyle("btnConfirm", 1));
    cancel->setStyleSheet(pictureButtonStyle("btnCancel", 2));
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    contentLayout->addLayout(buttons);
    outer->addWidget(content, 1);

    // The id is the key in m_items and the value the entry reports when selected. Each must be
    // unique, since a second insert under the same id would replace the first entry and leave its
    // mark without updates.
    const struct {
        int id;
        const char* picture;
        QString name;
    } skins[] = {{0, ":/skin/skin/img_skin_black.png", tr("default skin:(black)")},
                 {1, ":/skin/skin/img_skin_white.png", tr("default skin:(white)")}};
    for (const auto& skin : skins) {
        auto* entry = new COvSkinItemWidget(list);
        entry->setSkinMsg(skin.id, skin.picture, skin.name);
        auto* row = new QListWidgetItem(list);
        // The list sizes a row by this hint and not by the widget placed on it, so the entry needs
        // it to get its room.
        row->setSizeHint(QSize(176, 120));
        list->setItemWidget(row, entry);
        m_items.insert(skin.id, entry);
        connect(entry, &COvSkinItemWidget::sig_selected, this, &COvChangeSkinDlg::onDealItemSelect);
    }
    // Has to follow the loop, because it marks only entries already in m_items. Id 0 is the black
    // skin.
    setSelectedId(0);
    connect(confirm, &QPushButton::clicked, this, &COvChangeSkinDlg::onDealConfirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void COvChangeSkinDlg::setSelectedId(int id) {
    m_selectedId = id;
    // Visits every entry, so the old mark goes as the new one comes: id 1 gives false to entry 0
    // and true to entry 1. An id without an entry is still stored and leaves no entry marked.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) it.value()->setSkinSelected(it.key() == id);
}

void COvChangeSkinDlg::onDealItemSelect(int id) { setSelectedId(id); }

void COvChangeSkinDlg::onDealConfirm() { accept(); }
