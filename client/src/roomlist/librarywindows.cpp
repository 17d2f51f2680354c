/*
 * Builds the shared parts of the library's dialogs and runs those dialogs modally over one host
 * window. setHostWindow() has to come before runModal() for a dialog to be masked and centred on
 * that window; a QPointer holds it, so it reads as null once the window is destroyed. The form
 * helpers create widgets, lay them out and hand the buttons or combos back for the caller to
 * connect or fill, except that confirmForm() wires close and cancel itself. saveWithNotice() leads
 * from the downloaded bytes through the file write to a notice shown by runModal().
 */
#include "roomlist/librarywindows.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/libraryfile.h"
#include "common/maskwidget.h"
#include "common/widgetcentring.h"

namespace LibraryWindows {

void makeFrameless(QWidget* window) {
    auto* frameless = new FwFramelessHelper(window);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(window);
}

namespace {

QPointer<QWidget>& host() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

void setHostWindow(QWidget* window) { host() = window; }

QWidget* hostWindow() { return host(); }

void runModal(QDialog* dialog) {
    QWidget* mainWindow = hostWindow();
    MaskWidget::maskCreate(mainWindow);
    moveWidgetToCenter(dialog, mainWindow);
    dialog->raise();
    // exec() runs its own event loop until the dialog closes, so the mask stays up for that time
    // while other events, such as a second download ending, are still handled.
    dialog->exec();
    MaskWidget::maskRemove();
}

void saveWithNotice(const char* what, const QString& name, const QString& suffix, const QByteArray& data,
                    bool& downloaded, QPointer<DownFinishDialog>& notice, const DownFinishDialog::Timings& timings) {
    const LibraryFile::Outcome outcome = LibraryFile::saveDownload(name, suffix, data);
    // A failed save returns before `downloaded` is touched, so the flag keeps its earlier value.
    if (!outcome.saved) {
        qWarning() << what << "download not saved:" << outcome.error;
        return;
    }
    qDebug() << what << "saved as" << outcome.path;
    downloaded = true;
    // The notice has no parent and lives in the caller's QPointer: later downloads reuse it, and
    // it is made anew if it has been deleted meanwhile.
    if (!notice) notice = new DownFinishDialog(nullptr, timings);
    notice->setHintText(name + "." + suffix);
    // While the notice is already up, the new text above simply replaces the old one; a second
    // runModal() would nest another exec() and create the mask twice.
    if (!notice->isVisible()) runModal(notice);
}

QWidget* titleStrip(QWidget* window, const QString& title, QPushButton** closeButton, bool picture) {
    DialogTitleBarStyle style;
    if (picture) style.background = "black; background-image: url(:/image/img_update.png)";
    style.titleStyle = "color: white; font: 14px \"微软雅黑\";";
    style.closeButton = true;
    const DialogTitleBar strip = makeDialogTitleBar(window, title, style);
    strip.bar->setFixedSize(600, 40);
    strip.bar->layout()->setContentsMargins(0, 0, 10, 0);
    strip.title->setMinimumSize(60, 20);
    // closeButton may be null when the caller has no use for the button.
    if (closeButton) *closeButton = strip.close;
    return strip.bar;
}

QToolButton* bigButton(QWidget* parent, const char* objectName, const QString& text, bool confirming) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setFixedSize(270, 50);
    const QString picture =
        confirming ? ":/setting/setting/setting-btn-big-green.png" : ":/setting/setting/setting-btn-big-gray.png";
    const QString colour = confirming ? "white" : "#333333";
    // The four border-image numbers cut from the top, right, bottom and left. In a picture 810
    // wide, "0 540 0 0" leaves the left 270 pixels for the normal state, "0 270 0 270" the middle
    // for hover and "0 0 0 540" the right for pressed.
    button->setStyleSheet(QString("QToolButton { color: %2; border-image: url(%1) 0 540 0 0; }"
                                  "QToolButton:hover { border-image: url(%1) 0 270 0 270; }"
                                  "QToolButton:pressed { border-image: url(%1) 0 0 0 540; }")
                              .arg(picture, colour));
    return button;
}

void confirmForm(QDialog* dialog, const QString& title, const QString& hint) {
    dialog->setWindowTitle("Dialog");
    dialog->setFixedSize(600, 400);
    // The selector is built from the object name at this moment, so the dialog must be named
    // before confirmForm() is called; otherwise the white background matches nothing.
    dialog->setStyleSheet(QString("#%1 { background-color: white; } QWidget { font: 14px \"微软雅黑\"; }"
                                  "#labelHint { font: 20px \"微软雅黑\"; color: #333333; }")
                              .arg(dialog->objectName()));
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* close = nullptr;
    layout->addWidget(titleStrip(dialog, title, &close, true));
    auto* body = new QWidget(dialog);
    body->setObjectName("widget");
    // 360 for the body and 40 for the title strip fill the dialog's fixed height of 400.
    body->setFixedSize(600, 360);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 20);
    column->addStretch();
    auto* label = new QLabel(hint, body);
    label->setObjectName("labelHint");
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(600, 30);
    column->addWidget(label);
    column->addStretch();
    const ButtonRow buttons = addButtonRow(column, body, "ButtonOk", QString::fromUtf8("确定"), 20);
    layout->addWidget(body);
    makeFrameless(dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(buttons.cancel, &QToolButton::clicked, dialog, &QDialog::reject);
}

// confirmName becomes the button's object name, so a dialog that calls
// QMetaObject::connectSlotsByName() can take the click in a slot such as on_ButtonSave_clicked().
ButtonRow addButtonRow(QBoxLayout* column, QWidget* parent, const char* confirmName, const QString& confirmText,
                       int sideMargin) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(sideMargin, 0, sideMargin, 0);
    ButtonRow buttons;
    buttons.confirm = bigButton(parent, confirmName, confirmText, true);
    buttons.cancel = bigButton(parent, "ButtonCancel", QString::fromUtf8("取消"), false);
    row->addWidget(buttons.confirm);
    // The stretch pushes the buttons to opposite edges: in a 600 wide body with side margins of
    // 20, two buttons of 270 leave a gap of 20.
    row->addStretch();
    row->addWidget(buttons.cancel);
    column->addLayout(row);
    return buttons;
}

// Writes the new combos through `grade` and `subject`, so neither pointer may be null; both combos
// come back empty for the caller to fill.
void addChoiceRow(QBoxLayout* column, QWidget* parent, QComboBox** grade, QComboBox** subject, bool keepLeft) {
    auto* row = new QHBoxLayout;
    row->addWidget(fieldLabel(parent, "labelGrade", "选择年级：", 20));
    *grade = combo(parent, "comboBoxGrade");
    row->addWidget(*grade);
    row->addStretch();
    row->addWidget(fieldLabel(parent, "labelSubject", "选择科目：", 20));
    *subject = combo(parent, "comboBoxSubject");
    row->addWidget(*subject);
    // Without this stretch the one between the two pairs takes all the spare width and pushes the
    // subject pair to the right edge; with it the spare width is shared.
    if (keepLeft) row->addStretch();
    column->addLayout(row);
}

void addFieldRow(QBoxLayout* column, QWidget* parent, const char* labelName, const char* labelText, QWidget* field) {
    auto* row = new QHBoxLayout;
    row->addWidget(fieldLabel(parent, labelName, labelText, 24));
    row->addWidget(field);
    row->addStretch();
    column->addLayout(row);
}

QLabel* fieldLabel(QWidget* parent, const char* name, const char* text, int height) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setFixedSize(80, height);
    return label;
}

QComboBox* combo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setFixedSize(110, 40);
    box->setMaxVisibleItems(4);
    return box;
}

}  // namespace LibraryWindows
