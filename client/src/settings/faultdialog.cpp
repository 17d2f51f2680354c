/*
 * Builds the problem report form, checks its input and hands the report to the web API client. The
 * constructor lays out the fields, fills them through Init and only then connects signals.
 * Submitting either passes the record on and accepts the dialog, or marks the faulty field red and
 * leaves the dialog open. The marks are style sheets set on the fields themselves, and the two
 * auto-connected slots turn a field black again once its content changes.
 */
#include "settings/faultdialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"
#include "wapper/apiwrapper.h"

namespace {

// Set as the whole style sheet of a field, so each mark replaces the one before it.
const char* const kRed = "color: red";
const char* const kBlack = "color: black";

QLabel* fieldLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFixedSize(80, 24);
    return label;
}

// A button drawn from a sprite of its normal, hover and pressed states, 270 px each.
QString spriteButtonStyle(const QString& name, const QString& picture, const QString& textColor) {
    // The four numbers cut the picture from top, right, bottom and left. Of its 810 px, "0 540 0
    // 0" leaves the first 270 for the normal state, "0 270 0 270" the middle and "0 0 0 540" the
    // last. The name must equal the button's object name, or none of the rules apply.
    return QString(
               "QPushButton#%1{border-image: url(%2) 0 540 0 0; color: %3;}"
               "QPushButton#%1:hover{border-image: url(%2) 0 270 0 270;}"
               "QPushButton#%1:pressed{border-image: url(%2) 0 0 0 540;}")
        .arg(name, picture, textColor);
}

}  // namespace

FaultDialog::FaultDialog(QWidget* parent) : QDialog(parent) {
    zvInitWidgetResources();
    setObjectName("FaultDialog");
    setFixedSize(600, 400);
    setWindowTitle("Dialog");
    setStyleSheet(
        "QDialog#FaultDialog, QWidget#widget{background: #ffffff;}"
        "QWidget{font-family: \"微软雅黑\"; font-size: 14px;}");
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    DialogTitleBarStyle titleStyle;
    titleStyle.closeButton = true;
    const DialogTitleBar title = makeDialogTitleBar(this, "上课问题报告", titleStyle);
    title.bar->setMaximumSize(600, 40);
    QPushButton* close = title.close;
    outer->addWidget(title.bar);

    auto* body = new QWidget(this);
    body->setObjectName("widget");
    auto* rows = new QVBoxLayout(body);

    auto* first = new QHBoxLayout;
    m_type = new QComboBox(body);
    // This name and "textEdit" below are part of the slot names on_comboBox_currentTextChanged and
    // on_textEdit_textChanged; renaming either widget silently cuts its connection.
    m_type->setObjectName("comboBox");
    m_type->setMinimumSize(200, 40);
    m_phone = new QLineEdit(body);
    m_phone->setObjectName("lineEdit");
    m_phone->setFixedSize(200, 40);
    first->addWidget(fieldLabel("故障类型：", "labelType", body));
    first->addWidget(m_type);
    first->addWidget(fieldLabel("联系电话：", "labelIphone", body));
    first->addWidget(m_phone);
    rows->addLayout(first);

    auto* second = new QHBoxLayout;
    m_description = new QTextEdit(body);
    m_description->setObjectName("textEdit");
    // Pasted formatting is dropped, as only the plain text is sent.
    m_description->setAcceptRichText(false);
    m_description->setPlaceholderText("请输入问题描述，不少于5个字");
    second->addWidget(fieldLabel("故障说明：", "labelwhat", body), 0, Qt::AlignTop);
    second->addWidget(m_description);
    rows->addLayout(second);

    auto* tip = new QLabel("技术老师工作时间为：8:00~23:00，提交后，技术老师会尽快同您联络，请保持", body);
    tip->setObjectName("labelTip");
    tip->setContentsMargins(85, 0, 0, 0);
    // Wider than the fixed dialog leaves it in most fonts: wrapped rather than cut off.
    tip->setWordWrap(true);
    rows->addWidget(tip);
    auto* tip2 = new QLabel("电话畅通哦！", body);
    tip2->setObjectName("label");
    tip2->setStyleSheet("color: #333333;");
    tip2->setContentsMargins(85, 0, 0, 0);
    rows->addWidget(tip2);

    auto* buttons = new QHBoxLayout;
    auto* upload = new QPushButton("提交", body);
    upload->setObjectName("ButtonUpload");
    upload->setMinimumSize(270, 50);
    upload->setStyleSheet(spriteButtonStyle("ButtonUpload", ":/setting/setting/setting-btn-big-green.png", "white"));
    auto* cancel = new QPushButton("取消", body);
    cancel->setObjectName("ButtonCancel");
    cancel->setMinimumSize(270, 50);
    cancel->setStyleSheet(spriteButtonStyle("ButtonCancel", ":/setting/setting/setting-btn-big-gray.png", "#333333"));
    buttons->addWidget(upload);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);
    outer->addWidget(body);

    // Applied to the box's own style, which the red and black marks then replace.
    m_type->setView(new QListView(m_type));
    m_type->view()->setStyleSheet(
        "QListView{border: 1px solid rgb(233,233,233); background: rgb(250,250,250);}"
        "QListView::item{min-height: 30px;}");
    // Set on the body rather than on the box, so the border and arrow rules stay in force when a
    // mark replaces the box's own sheet.
    body->setStyleSheet(
        "QComboBox#comboBox{border: 1px solid rgb(233,233,233); border-radius: 3px; background: rgb(250,250,250);"
        " padding-left: 20px;}"
        "QComboBox#comboBox::drop-down{width: 40px; border: 0px;}"
        "QComboBox#comboBox::down-arrow{image: url(:/setting/setting/setting-combo-arrow-down.png);}"
        "QComboBox#comboBox::down-arrow:on{image: url(:/setting/setting/setting-combo-arrow-up.png);}");

    // Filling comes before connecting, so the changes made here do not run the slots that set the
    // black style. The connection by name needs the child widgets to exist already.
    Init();
    QMetaObject::connectSlotsByName(this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(upload, &QPushButton::clicked, this, &FaultDialog::submit);
}

// Clearing first keeps the types from being listed twice on a repeated call. The first entry added
// to an empty box becomes the current one, so the form starts with no type chosen.
void FaultDialog::Init() {
    m_type->clear();
    for (const char* type : {kNoType, "音频问题", "视频问题", "课件问题", "其他"}) m_type->addItem(tr(type));
    m_phone->clear();
    m_description->clear();
}

// Lines are joined without a space: "ab\ncd" becomes "abcd". The parameter is a copy, so the
// caller's text stays as it was.
QString FaultDialog::TextEdit(QString text) { return text.remove('\n'); }

void FaultDialog::on_textEdit_textChanged() { m_description->setStyleSheet(kBlack); }

void FaultDialog::on_comboBox_currentTextChanged(const QString&) { m_type->setStyleSheet(kBlack); }

void FaultDialog::submit() {
    const bool typeChosen = m_type->currentText() != QString::fromUtf8(kNoType);
    const QString description = m_description->toPlainText();
    // The length is checked only when a type is chosen and some text is there. With no type and
    // the text "abc", only the type turns red and the text stays; with a type, "abc" is too short
    // (3 of 5) and is cleared.
    if (typeChosen && !description.isEmpty()) {
        if (description.size() >= kMinDescription) {
            // The type travels in front of the description, separated by a colon, as one string.
            const QString remark = m_type->currentText() + ":" + TextEdit(description);
            // The phone number is passed as typed and may be empty, since nothing here checks it.
            ApiWrapper::instance()->callFeedback(remark, m_phone->text());
            accept();
            return;
        }
        // The short text goes; the placeholder says why for the rest of the dialog's life.
        m_description->clear();
        // Must follow clear(), whose change signal runs on_textEdit_textChanged and would turn the
        // field black again.
        m_description->setStyleSheet(kRed);
        m_description->setPlaceholderText("问题描述不少于5字！");
        return;
    }
    // The two tests are independent, so an untouched form gets both marks at once.
    if (!typeChosen) m_type->setStyleSheet(kRed);
    if (description.isEmpty()) m_description->setStyleSheet(kRed);
}
