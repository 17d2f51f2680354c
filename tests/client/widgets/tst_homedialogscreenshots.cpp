// Screenshots of the evaluation dialog, its prompt, the trial rating, the advertisement and the main
// window's title bar on a real X display (run under Xvfb), saved as PNGs for review.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "clienttestmain.h"
#include "common/jtcevalabel.h"
#include "common/jtcevaluatedialog.h"
#include "common/jtcevatipdialog.h"
#include "common/mevaluatestarwidget.h"
#include "ovaddialog.h"
#include "room/trialreportdialog.h"
#include "screenshotsupport.h"
#include "wapper/apiwrapper.h"
#include "wapper/signallistener.h"
#include "webtestlogin.h"
#include "widgets/mainroomtitlebar.h"

// Shows one widget per test on a real X display, drives it into a telling state, grabs it with
// screenshot() and saves a PNG below m_dir. QTest runs initTestCase before the other slots, and
// they depend on it for that folder. The checks around each save are coarse: a few marker colours
// and, for the dialogs, the exact image size. The trial rating and the title bar also read
// process-wide singletons, so their tests feed SignalListener or ApiWrapper before they build the
// widget.
class TestHomeDialogScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void evaluationDialog();
    void evaluationPrompt();
    void trialRating();
    void advertisement();
    void titleBar();

private:
    QDir m_dir;
};

void TestHomeDialogScreenshots::initTestCase() {
    // When a check fails in initTestCase, QTest skips the test slots, so no pictures are taken on
    // another platform such as offscreen.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_dir = QDir(screenshotOutputDir());
}

void TestHomeDialogScreenshots::evaluationDialog() {
    JtcEvaluateDialog dialog;
    QVariantList tags;
    const QStringList names = {"Patient", "Clear explanations", "Fun", "Well prepared", "Kind", "On time", "Funny"};
    // Ids count from 1 while the list counts from 0: "Patient" gets 1 and "Funny" gets 7.
    for (int i = 0; i < names.size(); ++i) tags << QVariantMap{{"com_tag_name", names.at(i)}, {"com_tag_id", i + 1}};
    dialog.setTagList(tags);
    dialog.move(40, 40);
    dialog.show();
    // X maps windows asynchronously; clicking or grabbing before the window is exposed could miss
    // it.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChildren<MEvaluateStarWidget*>().at(3), Qt::LeftButton);
    const QList<JtcEvaLabel*> labels = dialog.findChildren<JtcEvaLabel*>();
    // Only the second and fifth labels are clicked. The others must stay unchecked, because the
    // last colour check looks for one of them.
    QTest::mouseClick(labels.at(1), Qt::LeftButton);
    QTest::mouseClick(labels.at(4), Qt::LeftButton);
    auto* edit = dialog.findChild<QTextEdit*>("textEdit");
    edit->setFocus();
    QTest::keyClicks(edit, "Clear and patient, thank you!");
    const QImage shot = screenshot(&dialog);
    // Saved before the size and colour checks, since a failed check leaves the function and the
    // picture would then be missing just when it is wanted.
    QVERIFY(shot.save(m_dir.filePath("jtcevaluatedialog.png")));
    QCOMPARE(shot.size(), QSize(580, 343));
    QVERIFY(hasColorNear(shot, QColor("#27ae60"), 20));  // the OK button, enabled
    QVERIFY(hasColorNear(shot, QColor("#1ec800"), 10));  // an unchecked tag
}

void TestHomeDialogScreenshots::evaluationPrompt() {
    JtcEvaTipDialog prompt;
    prompt.setTeacher(false);
    prompt.move(40, 40);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    const QImage shot = screenshot(&prompt);
    QVERIFY(shot.save(m_dir.filePath("jtcevatipdialog.png")));
    QCOMPARE(shot.size(), QSize(600, 400));
    QVERIFY(hasColorNear(shot, QColor("#2f80ed"), 20));  // title band
}

void TestHomeDialogScreenshots::trialRating() {
    zuva::User teacher;
    teacher.setUserId("screenshot-teacher");
    teacher.setUserNickName("Wang Fang");
    teacher.setRole(1);
    // The teacher has to be announced before the dialog is built, so that its name label has a
    // peer name to show.
    SignalListener::instance()->onUserIn(teacher);
    TrialReportDialog dialog;
    dialog.move(40, 40);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The fourth star checks stars one to four, which the dialog shows as 80Pt.
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonStar4"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("button2"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("button9"), Qt::LeftButton);
    const QImage shot = screenshot(&dialog);
    QVERIFY(shot.save(m_dir.filePath("trialreportdialog.png")));
    QCOMPARE(shot.size(), QSize(600, 400));
    QVERIFY(hasColorNear(shot, QColor("#23dd76"), 10));  // checked tags
    QVERIFY(hasColorNear(shot, QColor("#ffc22a"), 20));  // chosen stars
}

void TestHomeDialogScreenshots::advertisement() {
    OvAdDialog dialog;
    // A fixed size keeps the size check below independent of the dialog's contents.
    dialog.setFixedSize(1280, 720);
    dialog.move(0, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = screenshot(&dialog);
    QVERIFY(shot.save(m_dir.filePath("ovaddialog.png")));
    QCOMPARE(shot.size(), QSize(1280, 720));
    QVERIFY(hasColorNear(shot, QColor("#1ec066"), 20));
}

void TestHomeDialogScreenshots::titleBar() {
    // Logged in before the bar is made, because the bar takes the name for its welcome line once,
    // when it is built.
    logInForTests(*ApiWrapper::instance(), QJsonObject{{"user_type", "2"}, {"student_name", "Li Na"}});
    // The main window's top as the application's style sheet would show it.
    QWidget window;
    // The #window selector in the style sheet matches this object name; without it the light
    // background would not apply.
    window.setObjectName("window");
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setStyleSheet(
        "#window { background-color: #f4f6f9; }"
        "MainRoomTitleBar { background-color: #23262b; } MainRoomTitleBar QLabel { color: white; }");
    auto* layout = new QVBoxLayout(&window);
    // With no margins the bar starts at the window's top left corner and spans its width, which
    // the crop at the end relies on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new MainRoomTitleBar(&window);
    bar->setIcon(QPixmap(":/image/log2.png").scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The two window buttons carry no text, so with the border gone the image is what makes them
    // visible.
    bar->findChild<QPushButton*>("pushButtonMinimize")
        ->setStyleSheet("border: none; image: url(:/btn/btn/btn_sys_min.png);");
    bar->findChild<QPushButton*>("pushButtonClose")
        ->setStyleSheet("border: none; image: url(:/btn/btn/btn_sys_close.png);");
    layout->addWidget(bar);
    // The stretch takes the 80 px left over from 120 after the 40 px bar, and so keeps the bar at
    // the top.
    layout->addStretch();
    window.setGeometry(0, 0, 1000, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = screenshot(&window);
    QVERIFY(hasColorNear(shot, QColor("#23262b"), 6));
    // Only the bar's 1000 by 40 strip is saved; the rest of the window is there just to hold it.
    QVERIFY(shot.copy(0, 0, 1000, 40).save(m_dir.filePath("mainroomtitlebar.png")));
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestHomeDialogScreenshots>(argc, argv); }
#include "tst_homedialogscreenshots.moc"
