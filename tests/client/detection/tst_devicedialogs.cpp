// The small device dialogs offscreen: the fault report (its checks, and a report reaching the local
// web services' feedback reports), the check's result dialog, the skin chooser and the user guide.
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "detection/covdetectresultdlg.h"
#include "localwebserver.h"
#include "settings/covchangeskindlg.h"
#include "settings/covskinitemwidget.h"
#include "settings/covuserguidedlg.h"
#include "settings/faultdialog.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

namespace {

// Upper bound for the wait on a report to arrive. The polling macro goes on as soon as its
// condition holds, so the length costs time only in a failing run.
const int kLimitMs = 30000;
// Compared with styleSheet() as a whole string, so the dialog's own text must match it to the
// space.
const QString kRed = "color: red";

}  // namespace

// Each test builds its dialogs directly, finds the widgets by object name and clicks the real
// buttons without exec(). Results and signals are read straight after the click, so a dialog must
// have decided its outcome by the time click() returns. Renaming a widget in a dialog makes
// findChild() return null here. The fault report is tested twice over: its field checks alone,
// then its sending after a login to a local server.
class DeviceDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void faultReportChecks_data();
    void faultReportChecks();
    void faultReportReachesTheServer();
    void faultReportTextsAreWhole();
    void resultDialog_data();
    void resultDialog();
    void skinChooser();
    void userGuide_data();
    void userGuide();

private:
    // Fills the dialog (choosing no type once on the way) and submits it.
    void sendAudioReport(const QString& phone);
};

// What the submit button does with the fields as typed: the type box and description colours, the
// description left, its placeholder and whether the dialog was accepted.
void DeviceDialogsTest::faultReportChecks_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("typeStyle");
    QTest::addColumn<QString>("descriptionStyle");
    QTest::addColumn<QString>("descriptionLeft");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("accepted");
    const QString usual = QString::fromUtf8("请输入问题描述，不少于5个字");
    const QString tooShort = QString::fromUtf8("问题描述不少于5字！");
    // Type 0 is the prompt entry of the box, not a real type. An empty style in a row means the
    // submit left that field unmarked.
    QTest::newRow("nothing filled") << 0 << "" << kRed << kRed << "" << usual << false;
    QTest::newRow("no type") << 0 << "12345" << kRed << ""
                             << "12345" << usual << false;
    QTest::newRow("no description") << 1 << ""
                                    << "" << kRed << "" << usual << false;
    // Four characters are one below the minimum: the typed text is cleared and the placeholder
    // gives the reason instead of the usual hint.
    QTest::newRow("4 characters") << 2 << "1234"
                                  << "" << kRed << "" << tooShort << false;
    QTest::newRow("5 characters") << 3 << "12345"
                                  << ""
                                  << ""
                                  << "12345" << usual << true;
    // The two line feeds count towards the minimum: a, b and c plus two feeds make exactly 5, and
    // the text stays in the field as typed.
    QTest::newRow("5 with line feeds") << 4 << "a\nb\nc"
                                       << ""
                                       << ""
                                       << "a\nb\nc" << usual << true;
}

void DeviceDialogsTest::faultReportChecks() {
    QFETCH(int, type);
    QFETCH(QString, description);
    QFETCH(QString, typeStyle);
    QFETCH(QString, descriptionStyle);
    QFETCH(QString, descriptionLeft);
    QFETCH(QString, placeholder);
    QFETCH(bool, accepted);
    FaultDialog dialog;
    auto* types = dialog.findChild<QComboBox*>("comboBox");
    auto* text = dialog.findChild<QTextEdit*>("textEdit");
    QCOMPARE(types->count(), 5);
    QCOMPARE(types->itemText(0), QString::fromUtf8("请选择类型"));
    types->setCurrentIndex(type);
    text->setPlainText(description);
    // Filling in the fields can itself set a colour, as the last check of this function shows.
    // Clearing both styles after the filling leaves only what the submit sets.
    types->setStyleSheet(QString());
    text->setStyleSheet(QString());
    // The signal comes during the click, so the spy has to exist before it.
    QSignalSpy done(&dialog, &QDialog::accepted);
    dialog.findChild<QPushButton*>("ButtonUpload")->click();
    QCOMPARE(types->styleSheet(), typeStyle);
    QCOMPARE(text->styleSheet(), descriptionStyle);
    QCOMPARE(text->toPlainText(), descriptionLeft);
    QCOMPARE(text->placeholderText(), placeholder);
    QCOMPARE(done.size(), accepted ? 1 : 0);
    // A red field turns black again once it is edited.
    if (!typeStyle.isEmpty()) {
        // The rows that expect a red type box have index 0, so 1 is a real change. Setting the
        // same index again would send no change signal.
        types->setCurrentIndex(1);
        QCOMPARE(types->styleSheet(), QString("color: black"));
    }
}

// The remark "type:description" without line feeds and the phone as typed reach the server's
// feedback reports; choosing "请选择类型" again counts as no type.
void DeviceDialogsTest::faultReportReachesTheServer() {
    LocalWebServer server;
    QVERIFY(startWebServicesForProgram(server));
    // An empty reply means the sign-on failed. The login below takes its data from this reply, so
    // the test stops here in that case.
    const QJsonObject reply = signOnForTests(ApiWrapper::instance()->privatePart(), "teacher1", "orvaneTeach1");
    QVERIFY(!reply.isEmpty());
    logInForTests(*ApiWrapper::instance(), reply);
    // The reports add up on the one server: the pass with a phone number waits for 1, the pass
    // with the empty one for 2.
    for (const QString phone : {"13800000000", ""}) {
        sendAudioReport(phone);
        QJsonArray reports;
        // The expression is evaluated anew at each poll, so reports ends up holding the list that
        // met the condition. Events are handled between polls, while the dialog that sent the
        // report is already destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(
            (reports = server.get("/admin/web/reports?kind=feedback").value("reports").toArray()).size() ==
                (phone.isEmpty() ? 2 : 1),
            kLimitMs);
        // Relies on the server listing the newest report last. In the other order the second pass
        // would read the first report and its phone number.
        const QJsonObject report = reports.last().toObject();
        QCOMPARE(report.value("apply_remark").toString(), QString::fromUtf8("音频问题:abc"));
        QCOMPARE(report.value("other_phone").toString(), phone);
    }
}

// The fixed-size dialog shows its hint lines whole, none cut off at its edge.
void DeviceDialogsTest::faultReportTextsAreWhole() {
    FaultDialog dialog;
    // The label sizes are read only once the window is up, when the layout has given the labels
    // their final room.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(600, 400));
    for (const char* name : {"labelTip", "label"}) {
        const auto* label = dialog.findChild<QLabel*>(name);
        const QRect room = label->contentsRect();
        // The height of 10000 is just ample room: the text wraps at the label's real width and the
        // rectangle returned tells how tall it becomes. Without word wrap a line that is too long
        // shows up as excess width instead.
        const QRect needed = label->fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                                                               label->wordWrap() ? Qt::TextWordWrap : 0, label->text());
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(), name);
    }
}

void DeviceDialogsTest::sendAudioReport(const QString& phone) {
    FaultDialog dialog;
    auto* types = dialog.findChild<QComboBox*>("comboBox");
    // A new dialog already stands at 0, so setting 0 alone would change nothing. Going through 1
    // makes the dialog see a real type first and then its withdrawal.
    types->setCurrentIndex(1);
    types->setCurrentIndex(0);
    dialog.findChild<QTextEdit*>("textEdit")->setPlainText("a\nb\nc");
    dialog.findChild<QLineEdit*>("lineEdit")->setText(phone);
    dialog.findChild<QPushButton*>("ButtonUpload")->click();
    // Rejected is also the result of a dialog nobody has answered, so it only shows that the
    // dialog was not accepted. The red type box shows that the submit was handled.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(types->styleSheet(), kRed);
    // Only the type is put right. The description and phone from the refused try must still be in
    // their fields for the second click to be accepted.
    types->setCurrentIndex(1);
    QSignalSpy done(&dialog, &QDialog::accepted);
    dialog.findChild<QPushButton*>("ButtonUpload")->click();
    QCOMPARE(done.size(), 1);
}

// Button texts per result type, numbered errors, and what each button emits and ends with.
void DeviceDialogsTest::resultDialog_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("confirmText");
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<int>("confirmEmits");  // -1: nothing
    QTest::addColumn<int>("cancelResult");
    // The emitted number is not the type: confirming emits nothing for 1, 1 for -1 and 2 for 0.
    // Cancelling ends in Accepted where the button reads "Test Again".
    QTest::newRow("1") << 1 << "Enter"
                       << "Cancel" << -1 << int(QDialog::Rejected);
    QTest::newRow("-1") << -1 << "Return"
                        << "Test Again" << 1 << int(QDialog::Accepted);
    QTest::newRow("0") << 0 << "Enter"
                       << "Test Again" << 2 << int(QDialog::Accepted);
}

void DeviceDialogsTest::resultDialog() {
    QFETCH(int, type);
    QFETCH(QString, confirmText);
    QFETCH(QString, cancelText);
    QFETCH(int, confirmEmits);
    QFETCH(int, cancelResult);
    // A click ends the dialog and sets its result, so each button gets a new one.
    for (const bool confirm : {true, false}) {
        COvDetectResultDlg dialog;
        dialog.setDetectResult(type, {"first", "second"});
        auto* confirmButton = dialog.findChild<QPushButton*>("btnConfirm");
        auto* cancelButton = dialog.findChild<QPushButton*>("btnCancel");
        QCOMPARE(confirmButton->text(), confirmText);
        QCOMPARE(cancelButton->text(), cancelText);
        QCOMPARE(dialog.findChild<QTextEdit*>("textEdit")->toPlainText(), QString("1.first\n2.second"));
        QSignalSpy chosen(&dialog, &COvDetectResultDlg::sig_userOptType);
        if (confirm) {
            confirmButton->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(chosen.size(), confirmEmits < 0 ? 0 : 1);
            // first() must not be called on an empty list, hence the guard for the type whose
            // confirm button is silent.
            if (confirmEmits >= 0) QCOMPARE(chosen.first().first().toInt(), confirmEmits);
        } else {
            cancelButton->click();
            QCOMPARE(dialog.result(), cancelResult);
            QCOMPARE(chosen.size(), 1);
            // The cancel button emits 0 whatever the type, even where it ends the dialog as
            // accepted.
            QCOMPARE(chosen.first().first().toInt(), 0);
        }
    }
    // A new result replaces the list.
    COvDetectResultDlg dialog;
    dialog.setDetectResult(type, {"x"});
    // An empty list must leave no text; a dialog that appended would still show "1.x".
    dialog.setDetectResult(type, {});
    QCOMPARE(dialog.findChild<QTextEdit*>("textEdit")->toPlainText(), QString());
}

// The black skin starts selected; re-clicking the selected one emits nothing; "Ok" keeps the
// picked id and "Cancel" rejects with the last one kept.
void DeviceDialogsTest::skinChooser() {
    COvChangeSkinDlg dialog;
    QCOMPARE(dialog.getSelectedId(), 0);
    COvSkinItemWidget* black = dialog.item(0);
    COvSkinItemWidget* white = dialog.item(1);
    QVERIFY(black && white);
    QVERIFY(black->isSkinSelected() && !white->isSkinSelected());
    QCOMPARE(black->findChild<QLabel*>("skinName")->text(), QString("default skin:(black)"));
    auto* blackPicture = black->findChild<QPushButton*>("skinImg");
    // The border is what marks the selected skin, so it has to go from this picture once the other
    // skin is picked.
    QVERIFY(blackPicture->styleSheet().contains("2px solid #000000"));
    QVERIFY(blackPicture->styleSheet().contains(":/skin/skin/img_skin_black.png"));

    QSignalSpy blackSelected(black, &COvSkinItemWidget::sig_selected);
    blackPicture->click();
    QCOMPARE(blackSelected.size(), 0);
    QCOMPARE(dialog.getSelectedId(), 0);

    // The click lands on one item, yet both items are checked after it: the dialog has to take the
    // selection off the black one.
    white->findChild<QPushButton*>("skinImg")->click();
    QCOMPARE(dialog.getSelectedId(), 1);
    QVERIFY(white->isSkinSelected() && !black->isSkinSelected());
    QVERIFY(!blackPicture->styleSheet().contains("2px solid"));
    dialog.findChild<QPushButton*>("btnConfirm")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.getSelectedId(), 1);

    // The same dialog is used again after id 1 was accepted. Cancelling keeps the 0 set here and
    // does not go back to 1.
    dialog.setSelectedId(0);
    dialog.findChild<QPushButton*>("btnCancel")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.getSelectedId(), 0);
}

// Step two's picture by role; "next" leads to step two, step two's button and the exit finish.
void DeviceDialogsTest::userGuide_data() {
    QTest::addColumn<QString>("userType");
    QTest::addColumn<QString>("picture");
    QTest::newRow("student") << "2"
                             << ":/img/img_guide_2";
    QTest::newRow("teacher") << "1"
                             << ":/img/img_guide_2_1";
}

void DeviceDialogsTest::userGuide() {
    QFETCH(QString, userType);
    QFETCH(QString, picture);
    // The dialog gets no role as an argument, so the login has to come before it is built.
    logInAsRole(userType, "U");
    // A style sheet that names a missing picture raises no error, so the resource itself is loaded
    // once.
    QVERIFY(!QPixmap(picture).isNull());
    for (const char* finisher : {"btnNext2", "btnExit"}) {
        COvUserGuideDlg dialog;
        // Children of a hidden window never count as visible, so the isVisible() checks below need
        // the dialog shown.
        dialog.show();
        QCOMPARE(dialog.stepTwoPicture(), picture);
        // The closing bracket matters: the student's path is the beginning of the teacher's, so
        // without it the student row would also accept the teacher's picture.
        QVERIFY(dialog.findChild<QLabel*>("label")->styleSheet().contains(picture + ")"));
        auto* next1 = dialog.findChild<QPushButton*>("btnNext1");
        auto* next2 = dialog.findChild<QPushButton*>("btnNext2");
        QVERIFY(next1->isVisible() && !next2->isVisible());
        QSignalSpy finished(&dialog, &COvUserGuideDlg::sig_finish);
        next1->click();
        QVERIFY(!next1->isVisible() && next2->isVisible());
        QCOMPARE(finished.size(), 0);
        dialog.findChild<QPushButton*>(finisher)->click();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
}

int main(int argc, char** argv) {
    // Declared first and so destroyed last, after the tests and the application.
    ClientLogCapture log;
    QApplication app(argc, argv);
    if (!log.install()) return 1;
    DeviceDialogsTest tests;
    const int failures = execTestsThenEndSdks(&tests, argc, argv);
    // The web API client may still log a late reply; Qt Test's handler has gone.
    qInstallMessageHandler(nullptr);
    return failures;
}

#include "tst_devicedialogs.moc"
