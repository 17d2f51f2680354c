/*
 * Shows the recording notice and asks the user to agree or decline. Agreeing only accepts the
 * dialog, so the caller learns of it from the dialog result; declining with the button also emits
 * setFlag(false) before rejecting. The notice is a fixed HTML text in a view that takes no input.
 */
#include "settings/isrecorddialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"

namespace {

// A button drawn from a sprite of its normal, hover and pressed states, 270 px each.
QPushButton* spriteButton(const QString& text, const char* name, const QString& picture, const QString& textColor,
                          QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumSize(270, 50);
    // Each state cuts 540 of the picture's 810 px away, leaving the left, middle or right 270. The
    // selectors use the object name set above, so the name must be unique among the buttons and
    // valid in a style sheet.
    button->setStyleSheet(QString("QPushButton#%1{border-image: url(%2) 0 540 0 0; color: %3;}"
                                  "QPushButton#%1:hover{border-image: url(%2) 0 270 0 270;}"
                                  "QPushButton#%1:pressed{border-image: url(%2) 0 0 0 540;}")
                              .arg(name, picture, textColor));
    return button;
}

// The indents are written as &nbsp; because HTML collapses ordinary leading spaces.
const char kNotice[] =
    "<p style=\"font-size:11pt\">尊敬的用户：</p>"
    "<p "
    "style=\"font-size:11pt\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
    "您好！开启录制功能后，客户端会自动采集您进入课堂到退出课堂期间的麦克风、"
    "摄像头、电脑桌面等音视频数据，本节课结束后会自动上传在服务器（会占用您少些时间的网络宽带），我们将免费为您存放6个"
    "月，"
    "在此期间，您可以免费的不限次数的查看回放视频，6个月以后，我们将删除相关的视频。</p>"
    "<p "
    "style=\"font-size:11pt\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
    "此视频仅用于您查看相关回放和教学效果评估，不会用于其他任何目的。"
    "您如果开启视频录制功能，即代表您明白以上内容，并授权客户端采集相关信息，敬请理解。</p>";

}  // namespace

IsRecordDialog::IsRecordDialog(QWidget* parent) : QDialog(parent) {
    zvInitWidgetResources();
    setObjectName("IsRecordDialog");
    setFixedSize(600, 400);
    setStyleSheet(
        "QDialog#IsRecordDialog, QWidget#widget{background: #ffffff;}"
        "QWidget{font-family: \"微软雅黑\"; font-size: 14px;}");
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->activateOn(this);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    DialogTitleBarStyle titleStyle;
    titleStyle.titleStyle = "color: white;";
    const DialogTitleBar title = makeDialogTitleBar(this, "录制授权", titleStyle);
    title.bar->setFixedSize(600, 40);
    outer->addWidget(title.bar);

    auto* body = new QWidget(this);
    body->setObjectName("widget");
    auto* rows = new QVBoxLayout(body);
    auto* text = new QTextEdit(body);
    text->setObjectName("textEdit");
    text->setHtml(QString::fromUtf8(kNotice));
    // Lets the white of the body show through, so the notice looks like part of the dialog rather
    // than an input field.
    text->setStyleSheet("background: transparent; border: 0px;");
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    rows->addWidget(text);
    auto* buttons = new QHBoxLayout;
    QPushButton* upload =
        spriteButton("开启", "ButtonUpload", ":/setting/setting/setting-btn-big-green.png", "white", body);
    QPushButton* cancel =
        spriteButton("取消", "ButtonCancel", ":/setting/setting/setting-btn-big-gray.png", "#333333", body);
    buttons->addWidget(upload);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);
    outer->addWidget(body);

    setWindowTitle(tr("录制授权"));
    // The decline button leads to onBtnReCheckClicked, despite that slot's name.
    connect(cancel, &QPushButton::clicked, this, &IsRecordDialog::onBtnReCheckClicked);
    connect(upload, &QPushButton::clicked, this, &IsRecordDialog::onBtnConfirmClicked);
    text->setReadOnly(true);
    // A disabled widget gets no mouse or keyboard input, so the notice shows no caret and allows
    // no selection, whatever its interaction flags are.
    text->setEnabled(false);
}

void IsRecordDialog::onBtnConfirmClicked() { accept(); }

void IsRecordDialog::onBtnReCheckClicked() {
    // Emitted before reject(), so directly connected receivers have the flag before the dialog
    // closes and a modal call returns.
    emit setFlag(false);
    reject();
}
