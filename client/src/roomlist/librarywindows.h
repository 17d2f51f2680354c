#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "roomlist/downfinishdialog.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QDialog;
class QPushButton;
class QToolButton;
class QWidget;

// What the library's windows share: the frameless registration, the dark title strip, the two big
// dialog buttons and the way a library dialog is run.
namespace LibraryWindows {

// A frameless window the user can neither drag nor resize.
void makeFrameless(QWidget* window);

// The window the library's dialogs run over: the main window hands itself in when it is made.
void setHostWindow(QWidget* window);
QWidget* hostWindow();

// Runs `dialog` modally over the host window: mask over it, centred on it, raised; mask removed after.
void runModal(QDialog* dialog);

// Saves a finished download as `name`.`suffix` in the download folder, sets `downloaded` and
// announces it with `notice`, made on first use; a failed save only logs. The flag is set before the
// notice runs modally, so the row knows during the notice. A second transfer that ends while the
// notice is up (two early clicks) shares that notice. `what` names the kind in the log.
void saveWithNotice(const char* what, const QString& name, const QString& suffix, const QByteArray& data,
                    bool& downloaded, QPointer<DownFinishDialog>& notice, const DownFinishDialog::Timings& timings);

// The 600 x 40 title strip with `title` centred and the close button `pushButtonClose` on the right:
// black, or drawn with the edit dialogs' title picture when `picture` is true.
QWidget* titleStrip(QWidget* window, const QString& title, QPushButton** closeButton, bool picture = false);

// A 270 x 50 dialog button: green with white text when `confirming`, else grey with dark text.
QToolButton* bigButton(QWidget* parent, const char* objectName, const QString& text, bool confirming);

// The form of the cloud-video confirmations: the title strip drawn with the title picture, the
// centred hint `labelHint`, and `ButtonOk` "确定" beside `ButtonCancel` "取消". Close and cancel
// reject the dialog; OK is left to the dialog's own slot.
void confirmForm(QDialog* dialog, const QString& title, const QString& hint);

// The row at the foot of a library form, added to `column`: the confirming button `confirmName` on
// the left, `ButtonCancel` "取消" on the right, `sideMargin` from the edges.
struct ButtonRow {
    QToolButton* confirm = nullptr;
    QToolButton* cancel = nullptr;
};
ButtonRow addButtonRow(QBoxLayout* column, QWidget* parent, const char* confirmName, const QString& confirmText,
                       int sideMargin);

// A row of a field label and its field, kept to the left, added to `column`.
void addFieldRow(QBoxLayout* column, QWidget* parent, const char* labelName, const char* labelText, QWidget* field);

// The grade and subject row of the upload and edit dialogs, added to `column`: `labelGrade` and
// `comboBoxGrade`, then `labelSubject` and `comboBoxSubject`; `keepLeft` adds a stretch after them.
void addChoiceRow(QBoxLayout* column, QWidget* parent, QComboBox** grade, QComboBox** subject, bool keepLeft);

// A field label of the upload and edit dialogs: 80 wide, `height` high.
QLabel* fieldLabel(QWidget* parent, const char* name, const char* text, int height);

// A grade or subject combo of the upload and edit dialogs: 110 x 40, four items visible.
QComboBox* combo(QWidget* parent, const char* name);

}  // namespace LibraryWindows
