/*
 * Builds a frameless dialog that lists numbered errors above two picture buttons.
 * setDetectResult() stores the verdict type and relabels the buttons; the click handlers later
 * read that stored type to decide which sig_userOptType value to emit and how to close. The signal
 * goes out before the dialog closes, so a listener runs while it is still open.
 */
#include "detection/covdetectresultdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"

namespace {

// A 270 x 50 button drawn from a picture and its hover and pressed variants.
QString pictureButtonStyle(const QString& name, const QString& normal, const QString& hover, const QString& pressed) {
    // Rules are bound to the button's object name, so the name passed here must equal the one
    // given to setObjectName().
    return QString(
               "QPushButton#%1{border-image: url(%2); color: #333333;}"
               "QPushButton#%1:hover{border-image: url(%3);}"
               "QPushButton#%1:pressed{border-image: url(%4);}")
        .arg(name, normal, hover, pressed);
}

}  // namespace

COvDetectResultDlg::COvDetectResultDlg(QWidget* parent) : QDialog(parent) {
    zvInitWidgetResources();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* frameless = new FwFramelessHelper(this);
    // The frame helper is used with moving switched off, so the dialog stays where it was opened.
    frameless->setWidgetMovable(false);
    frameless->activateOn(this);
    setFixedSize(600, 400);
    setWindowTitle(tr("Dev Check"));

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    DialogTitleBarStyle titleStyle;
    titleStyle.background = "#333333";
    titleStyle.centred = false;
    const DialogTitleBar title = makeDialogTitleBar(this, tr("Dev Check"), titleStyle);
    // The bar's fixed 40 px overrule the 1 to 9 stretch factors, and the content takes the
    // remaining 360 px of the dialog.
    title.bar->setFixedHeight(40);
    outer->addWidget(title.bar, 1);

    auto* content = new QWidget(this);
    content->setObjectName("widgetContent");
    // Makes Qt paint the background and border of the sheet on this widget.
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet("QWidget#widgetContent{background: white; border: 1px solid #f1f1f1; border-top: 0px;}");
    auto* contentLayout = new QVBoxLayout(content);
    auto* tips = new QLabel(tr("Tips:"), content);
    tips->setObjectName("labelTips");
    tips->setStyleSheet("font-size: 28px; color: #333333;");
    m_text = new QTextEdit(content);
    m_text->setObjectName("textEdit");
    m_text->setReadOnly(true);
    // Disabled as well as read-only: the text takes no focus, selection or wheel input and serves
    // purely as a display.
    m_text->setEnabled(false);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* buttons = new QHBoxLayout;
    m_confirm = new QPushButton(tr("Enter"), content);
    m_confirm->setObjectName("btnConfirm");
    m_cancel = new QPushButton(tr("Test Again"), content);
    m_cancel->setObjectName("btnCancel");
    m_confirm->setFixedSize(270, 50);
    m_cancel->setFixedSize(270, 50);
    m_confirm->setStyleSheet(pictureButtonStyle("btnConfirm", ":/btn/btn/btn_normal_1.png", ":/btn/btn/btn_hover_1.png",
                                                ":/btn/btn/btn_pressed_1.png"));
    m_cancel->setStyleSheet(pictureButtonStyle("btnCancel", ":/btn/btn/btn_normal_2.png", ":/btn/btn/btn_hover_2.png",
                                               ":/btn/btn/btn_pressed_2.png"));
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    contentLayout->addWidget(tips);
    contentLayout->addWidget(m_text);
    contentLayout->addLayout(buttons);
    outer->addWidget(content, 9);

    connect(m_cancel, &QPushButton::clicked, this, &COvDetectResultDlg::onBtnReCheckClicked);
    connect(m_confirm, &QPushButton::clicked, this, &COvDetectResultDlg::onBtnConfirmClicked);
}

void COvDetectResultDlg::setDetectResult(int type, const QStringList& errors) {
    // Cleared first, so a repeated call replaces the former list.
    m_text->clear();
    m_type = type;
    if (type == 1) {
        m_cancel->setText(tr("Cancel"));
        m_confirm->setText(tr("Enter"));
    } else if (type == -1) {
        m_confirm->setText(tr("Return"));
    } else if (type == 0) {
        m_confirm->setText(tr("Enter"));
    }
    // Numbering starts at 1: errors "a" and "b" become "1.a" and "2.b". The error text is inserted
    // last, so a '%' in it is not taken for a placeholder.
    for (int i = 0; i < errors.size(); ++i) m_text->append(QString("%1.%2").arg(i + 1).arg(errors.at(i)));
}

// Emits 0 whatever the type is; the type decides the dialog's result, which is rejected for 1 and
// accepted otherwise.
void COvDetectResultDlg::onBtnReCheckClicked() {
    emit sig_userOptType(0);
    if (m_type == 1) {
        reject();
    } else {
        accept();
    }
}

// Type -1 emits 1 and type 0 emits 2. Type 1 emits nothing, so there the accepted result alone
// tells the caller.
void COvDetectResultDlg::onBtnConfirmClicked() {
    if (m_type == -1) {
        emit sig_userOptType(1);
    } else if (m_type == 0) {
        emit sig_userOptType(2);
    }
    accept();
}
