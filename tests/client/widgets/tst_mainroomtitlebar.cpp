// The main window's title bar, offscreen: welcome line, service line, settings and window buttons.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"
#include "widgets/mainroomtitlebar.h"

namespace {

// A main window as the client builds one: the title bar across its top.
struct MainWindow {
    // Must stay declared before bar: members are built in this order, and the bar's initialiser
    // passes this window as its parent.
    QWidget window;
    // Owned by the window as its child and deleted with it, so it must not be deleted here.
    MainRoomTitleBar* bar;

    MainWindow() : bar(new MainRoomTitleBar(&window)) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        // Takes the height below the bar, which keeps the bar at the top of the 600 px window.
        layout->addStretch();
        window.resize(1000, 600);
    }

    // Searches the bar and not the whole window, by object name and type; the result is null if
    // either does not match.
    template <typename T>
    T* child(const char* name) const {
        return bar->findChild<T*>(name);
    }
};

}  // namespace

// Each test builds its own MainWindow after init() has logged in, then finds the bar's parts by
// object name, so renaming a widget breaks these tests. Log-in and options live in singletons and
// outlast a test; the windows do not.
class TestMainRoomTitleBar : public QObject {
    Q_OBJECT
private slots:
    void init();

    void formAsBuilt();
    void welcomeIsFollowedDirectlyByTheName();
    void serviceLineReadsTheConfiguredPhone();
    void settingsButtonAsksForTheSettingsOnce();
    void closeClosesTheMainWindow();
    void minimiseMinimisesTheMainWindow();
};

// QTest calls this before every test, so the teacher's log-in in one test does not reach the next:
// each starts as the student "abc".
void TestMainRoomTitleBar::init() {
    logInForTests(*ApiWrapper::instance(), QJsonObject{{"user_type", "2"}, {"student_name", "abc"}});
}

void TestMainRoomTitleBar::formAsBuilt() {
    MainWindow main;
    main.window.show();
    // The layout gives the children their final places when the window is shown, so the geometry
    // checks have to come after this.
    QVERIFY(QTest::qWaitForWindowExposed(&main.window));
    QCOMPARE(main.bar->height(), 40);
    QCOMPARE(main.bar->minimumHeight(), 40);
    QCOMPARE(main.bar->maximumHeight(), 40);
    QCOMPARE(main.child<QPushButton>("pushButtonMenu")->text(), QString("设置"));
    QCOMPARE(main.child<QPushButton>("pushButtonMenu")->size(), QSize(50, 20));
    QCOMPARE(main.child<QPushButton>("pushButtonMinimize")->size(), QSize(31, 40));
    QCOMPARE(main.child<QPushButton>("pushButtonClose")->size(), QSize(31, 40));
    QVERIFY(main.child<QPushButton>("pushButtonMinimize")->text().isEmpty());
    QVERIFY(main.child<QPushButton>("pushButtonClose")->text().isEmpty());
    // The base class's lookup must yield the very objects the form names, not just buttons that
    // look alike.
    QCOMPARE(main.bar->button(BaseTitleBar::CloseButton), main.child<QPushButton>("pushButtonClose"));
    QCOMPARE(main.bar->button(BaseTitleBar::MinimizeButton), main.child<QPushButton>("pushButtonMinimize"));

    // The icon label is the one the main window fills through the bar.
    QPixmap icon(24, 24);
    icon.fill(Qt::red);
    main.bar->setIcon(icon);
    // The label ends up at the size of the pixmap it was given.
    QCOMPARE(main.child<QLabel>("labelIcon")->size(), QSize(24, 24));

    // Left to right: icon, welcome, (stretch), service line, settings, minimise, close; the close
    // button ends 10 px from the right edge.
    const auto x = [&](const char* name) { return main.bar->findChild<QWidget*>(name)->geometry().x(); };
    QVERIFY(x("labelIcon") < x("labelTitle"));
    QVERIFY(x("labelTitle") < x("labelPhone"));
    QVERIFY(x("labelPhone") < x("pushButtonMenu"));
    // QRect::right() is the last pixel inside, left plus width minus 1, hence the extra 1. A
    // button at 800 with width 50 has right() 849; a neighbour at 855 gives 855 - 849 - 1 = 5.
    QCOMPARE(x("pushButtonMinimize") - main.child<QPushButton>("pushButtonMenu")->geometry().right() - 1, 5);
    // Inclusive again: in a bar 1000 px wide the last column is 999, so the button's last pixel is
    // at 989.
    QCOMPARE(main.child<QPushButton>("pushButtonClose")->geometry().right(), main.bar->width() - 1 - 10);
    QCOMPARE(x("labelIcon"), 10);
}

void TestMainRoomTitleBar::welcomeIsFollowedDirectlyByTheName() {
    MainWindow main;
    // The name follows the comma with no space between.
    QCOMPARE(main.child<QLabel>("labelTitle")->text(), QString("Welcome,abc"));
    // Set once: a later log-in does not rename an existing bar.
    logInForTests(*ApiWrapper::instance(), QJsonObject{{"user_type", "1"}, {"teacher_name", "Wang Fang"}});
    QCOMPARE(main.child<QLabel>("labelTitle")->text(), QString("Welcome,abc"));
    MainWindow next;
    // A bar built after the log-in does take the new name, here from teacher_name, as user_type is
    // "1".
    QCOMPARE(next.child<QLabel>("labelTitle")->text(), QString("Welcome,Wang Fang"));
}

void TestMainRoomTitleBar::serviceLineReadsTheConfiguredPhone() {
    MOption* options = MOption::instance();
    // Set before the bar is built, as the bar is expected to show the phone configured at that
    // point. Two different numbers are tried, so a fixed text could not pass both times.
    options->setOption("010-5550-1234", ServerConfig::kServicePhone, ServerConfig::kGroup);
    {
        MainWindow main;
        QCOMPARE(main.child<QLabel>("labelPhone")->text(), QString("24小时客服：010-5550-1234"));
    }
    // MOption is shared by the whole process, so this number remains set after the test.
    options->setOption("400-820-8820", ServerConfig::kServicePhone, ServerConfig::kGroup);
    MainWindow main;
    QCOMPARE(main.child<QLabel>("labelPhone")->text(), QString("24小时客服：400-820-8820"));
}

void TestMainRoomTitleBar::settingsButtonAsksForTheSettingsOnce() {
    MainWindow main;
    main.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main.window));
    // A spy records only what is emitted after it is made, so both come before the click.
    QSignalSpy settings(main.bar, &MainRoomTitleBar::sendJtcDeiveSelectWidget);
    QSignalSpy windowButtons(main.bar, &BaseTitleBar::buttonClicked);
    const QString title = main.child<QLabel>("labelTitle")->text();
    QTest::mouseClick(main.child<QPushButton>("pushButtonMenu"), Qt::LeftButton);
    // Exactly one: a signal connected twice would show up as 2.
    QCOMPARE(settings.size(), 1);
    // The settings button sits beside the window buttons but must not be reported as one of them,
    // nor close or minimise the window.
    QCOMPARE(windowButtons.size(), 0);
    QVERIFY(main.window.isVisible());
    QCOMPARE(main.child<QLabel>("labelTitle")->text(), title);
    QCOMPARE(main.child<QPushButton>("pushButtonMenu")->text(), QString("设置"));
}

void TestMainRoomTitleBar::closeClosesTheMainWindow() {
    MainWindow main;
    main.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main.window));
    QSignalSpy closed(main.bar, &BaseTitleBar::closeWidget);
    QSignalSpy windowButtons(main.bar, &BaseTitleBar::buttonClicked);
    QTest::mouseClick(main.child<QPushButton>("pushButtonClose"), Qt::LeftButton);
    // Closing only hides the window, which lives on the stack, so the bar and the spies on it can
    // still be read.
    QVERIFY(!main.window.isVisible());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(windowButtons.size(), 1);
    // Receivers see the button as a number: 0 for close here, 1 for minimise in the next test.
    QCOMPARE(windowButtons.at(0).at(0).toInt(), 0);
}

void TestMainRoomTitleBar::minimiseMinimisesTheMainWindow() {
    MainWindow main;
    main.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main.window));
    QSignalSpy windowButtons(main.bar, &BaseTitleBar::buttonClicked);
    QTest::mouseClick(main.child<QPushButton>("pushButtonMinimize"), Qt::LeftButton);
    // Looks at the window's state, as the bar has to act on the window that holds it and not on
    // itself.
    QVERIFY(main.window.isMinimized());
    QCOMPARE(windowButtons.size(), 1);
    QCOMPARE(windowButtons.at(0).at(0).toInt(), 1);
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestMainRoomTitleBar>(argc, argv); }
#include "tst_mainroomtitlebar.moc"
