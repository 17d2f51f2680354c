/*
 * Shows chat lines in two browsers and sends what the user types. textBrowser collects the history
 * and textBrowserNormal holds the newest line for the collapsed page. Incoming messages pass from
 * onChatMsgArrived, which picks the prefix by role, through addMsg to appendPlain. Sending goes
 * only to the signalling bridge and adds no line here. The panel collapses when its window is no
 * longer active.
 */
#include "room/chat/OvChatMainWidget.h"

#include <QDateTime>
#include <QDebug>
#include <QPainter>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>

#include "common/moption.h"
#include "common/widgetresources.h"
#include "ui_OvChatMainWidget.h"
#include "wapper/zvsignalwrapper.h"

namespace {

const QString kFontFamily = QStringLiteral("微软雅黑");
constexpr int kFontPixels = 12;
constexpr int kLineSpacingPixels = 3;
const QColor kLightSkinText("#E1E1E1");

void startEmpty(QTextBrowser* browser) {
    // Clicking a link neither loads it into the browser nor opens it outside.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setContextMenuPolicy(Qt::NoContextMenu);
    browser->document()->setDefaultFont(QFont(kFontFamily, 9));
    browser->clear();
}

// Appends `text` as a new paragraph of plain text and scrolls to it; the last block gets the
// panel's line spacing.
void appendPlain(QTextBrowser* browser, const QTextCharFormat& format, const QString& text) {
    browser->mergeCurrentCharFormat(format);
    QTextCursor cursor(browser->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block. Adding another would leave a blank line above the
    // first message.
    if (!browser->document()->isEmpty()) cursor.insertBlock();
    // insertText does not read markup, so a message such as "<b>hi</b>" appears with its tags.
    cursor.insertText(text, format);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kLineSpacingPixels, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spacing);
    // ensureCursorVisible works on the browser's own cursor, so the local one, now at the end, has
    // to be handed over first.
    browser->setTextCursor(cursor);
    browser->ensureCursorVisible();
}

}  // namespace

COvChatMainWidget::COvChatMainWidget(QWidget* parent) : QWidget(parent), ui(new Ui_COvChatMainWidget) {
    zvInitWidgetResources();
    // setupUi also connects slots named on_<object>_<signal>. on_pushButton_clicked has no connect
    // below and depends on its name.
    ui->setupUi(this);
    ui->lineEdit->setContextMenuPolicy(Qt::NoContextMenu);
    ui->lineEdit->setMaxLength(kMaxInputLength);
    ui->lineEdit->setAccessibleName(tr("聊天输入"));
    ui->textBrowser->setAccessibleName(tr("聊天记录"));
    ui->textBrowserNormal->setAccessibleName(tr("聊天记录"));
    startEmpty(ui->textBrowser);
    startEmpty(ui->textBrowserNormal);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    ui->stackedWidget->setCurrentWidget(ui->pageNormal);
    connect(ui->lineEdit, &QLineEdit::returnPressed, this, &COvChatMainWidget::onSendMessage);
    connect(ZvSignalWrapper::instance(), &ZvSignalWrapper::chatMsgArrived, this, &COvChatMainWidget::onChatMsgArrived);
    // The collapsed message area stays hidden until addMsg has text to show.
    ui->widget_3->hide();
    ui->textBrowserNormal->hide();
}

COvChatMainWidget::~COvChatMainWidget() { delete ui; }

void COvChatMainWidget::showNormalWidget() { ui->stackedWidget->setCurrentWidget(ui->pageNormal); }

void COvChatMainWidget::onSendMessage() {
    // A disabled input line sends nothing, even when this slot is called directly.
    if (!ui->lineEdit->isEnabled()) return;
    const QString text = ui->lineEdit->text();
    if (text.isEmpty()) return;
    ZvSignalWrapper::instance()->sendChatMsg(text);
    ui->lineEdit->clear();
}

void COvChatMainWidget::addMsg(int type, QVariant data) {
    Q_UNUSED(type);  // teacher and student lines look alike: the prefix tells them apart
    // Cleared before each message, so that the collapsed page holds just the latest one while the
    // history keeps growing.
    ui->textBrowserNormal->clear();
    QTextCharFormat format;
    QFont font = ui->textBrowser->font();
    font.setFamily(kFontFamily);
    font.setPixelSize(kFontPixels);
    format.setFont(font);
    const int skin = MOption::instance()->option("type", "skin").toInt();
    // A skin setting that is missing or not a number reads as 0 and so gets the light text. Other
    // skins keep the browser's own colour.
    if (skin == 0 || skin == 1) format.setForeground(kLightSkinText);
    const QString text = data.toString();
    appendPlain(ui->textBrowser, format, text);
    appendPlain(ui->textBrowserNormal, format, text);
    if (!ui->textBrowserNormal->document()->isEmpty()) {
        ui->widget_3->show();
        ui->textBrowserNormal->show();
    }
}

void COvChatMainWidget::onChatMsgArrived(QJsonObject msgJson) {
    qDebug() << "chat message of" << msgJson.value("msg_timestamp").toString() << "arrived at"
             << QDateTime::currentSecsSinceEpoch();
    const QString text = msgJson.value("msg_text").toString();
    const QString role = msgJson.value("role").toString();
    // Roles are compared as strings. QJsonValue::toString gives an empty string for a JSON number,
    // so a message with a numeric or unknown role shows nothing.
    if (role == "1" || role == "11") {
        addMsg(Teacher, tr("老师：") + text);
    } else if (role == "2" || role == "12") {
        addMsg(Student, tr("学生：") + text);
    }
}

void COvChatMainWidget::on_pushButton_clicked() {
    // The page is switched first, so the input line is on the visible page when it gets the focus.
    ui->stackedWidget->setCurrentWidget(ui->page);
    ui->lineEdit->setFocus();
}

void COvChatMainWidget::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    // A plain QWidget subclass does not draw its style sheet background by itself; drawing
    // PE_Widget does that.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void COvChatMainWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) showNormalWidget();
}

bool COvChatMainWidget::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The base class has handled the event first, so isActiveWindow is asked about the state after
    // the change.
    if (event->type() == QEvent::WindowDeactivate && !isActiveWindow()) showNormalWidget();
    return handled;
}
