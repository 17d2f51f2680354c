/*
 * Registers real buttons and actions with ActionLog under a number, presses them and reads the log
 * file back to see which lines appeared. The tests share one process and one file, so most of them
 * compare the line count before and after a press instead of expecting a fixed total. QtTest runs
 * the slots in declared order, and the first test depends on the stale file that initTestCase()
 * leaves. What a fresh start does is tested in child processes, which enter through
 * runActionLogChild().
 */
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/actionlog.h"
#include "zvlog/zvlog.h"
#include "zvlogtests.h"

namespace {

// Reads the file anew on each call. Dropping empty parts keeps the final newline from counting as
// a line: "a 1\nb 2\n" gives two entries and an empty file gives none.
QStringList buttonLines() { return readText(ActionLog::instance()->logFilePath()).split('\n', Qt::SkipEmptyParts); }

// Mode 0600, as every log file of the client: whose account pressed what is the user's only.
bool usersOnly(const QString& path) {
    struct stat st {};
    // A file that cannot be examined counts as a failure. The mask removes the file type bits, so
    // a regular file's 0100600 compares as 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

}  // namespace

class TestActionLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    // Has to stay the first test: it expects a file without lines, and the later ones press
    // buttons that add some.
    void theFileIsEmptiedByTheFirstRegistration();
    void lineHoldsAccountTimeAndId();
    void nonButtonIsRefused();
    void idBelongsToTheObjectRegisteredLast();
    void actionsAreLoggedWhenTriggered();
    void registeringAgainWritesOneLinePerPress();
    void missingFolderLosesThePress();
    void eachRunStartsWithAnEmptyFile();

private:
    QString m_folder;
};

void TestActionLog::initTestCase() {
    m_folder = ZvLog::clientLogFolder();
    QVERIFY(QDir().mkpath(m_folder));
    // The file object closes at the end of this function, so the old line is on disk before the
    // first test registers a button.
    QFile previousRun(m_folder + "/button.log");
    QVERIFY(previousRun.open(QIODevice::WriteOnly));
    previousRun.write("someone 2020-01-01 00:00:00.000 1\n");
    // An older client's file, readable by everyone.
    QVERIFY(previousRun.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
}

// Runs before each test. The account source belongs to the whole process, so one test's account
// would otherwise show up in the next test's lines.
void TestActionLog::init() { ActionLog::setAccountSource(nullptr); }

void TestActionLog::theFileIsEmptiedByTheFirstRegistration() {
    QPushButton button;
    QVERIFY(ActionLog::add(1, &button));
    QCOMPARE(ActionLog::instance()->logFilePath(), m_folder + "/button.log");
    QVERIFY(QFileInfo::exists(ActionLog::instance()->logFilePath()));
    QCOMPARE(buttonLines(), QStringList());
    // The file existed with wider permissions, so this shows that they are narrowed on an old file
    // too, not just set on a new one.
    QVERIFY(usersOnly(ActionLog::instance()->logFilePath()));
}

void TestActionLog::lineHoldsAccountTimeAndId() {
    ActionLog::setAccountSource([] { return QString("student01"); });
    QPushButton button;
    QVERIFY(ActionLog::add(12, &button));
    // Counted after the registration and before the click, so the difference is the work of the
    // click alone.
    const int before = buttonLines().size();
    button.click();
    const QStringList lines = buttonLines();
    QCOMPARE(lines.size(), before + 1);
    // One space separates account, time and id, as in "student01 2024-03-05 08:09:10.007 12". The
    // split has removed the newline, which is why the raw text is checked separately below.
    QVERIFY2(QRegularExpression("^student01 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} 12$")
                 .match(lines.last())
                 .hasMatch(),
             qPrintable(lines.last()));
    QVERIFY(readText(ActionLog::instance()->logFilePath()).endsWith("12\n"));

    // Without a source the account is empty: the line begins with the time's leading space.
    ActionLog::setAccountSource(nullptr);
    button.click();
    QVERIFY(buttonLines().last().startsWith(' '));
}

void TestActionLog::nonButtonIsRefused() {
    QWidget plain;
    QObject object;
    QVERIFY(!ActionLog::add(3, &plain));
    QVERIFY(!ActionLog::add(3, &object));
    // The casts give the null pointers the types a caller would really pass, a button and an
    // action; both must be refused without being dereferenced.
    QVERIFY(!ActionLog::add(3, static_cast<QAbstractButton*>(nullptr)));
    QVERIFY(!ActionLog::add(3, static_cast<QAction*>(nullptr)));
    // Nothing was connected: the objects' signals write nothing.
    const int before = buttonLines().size();
    // Setting a name makes a QObject emit objectNameChanged, a signal that even a plain object
    // has.
    object.setObjectName("x");
    plain.setObjectName("y");
    QCOMPARE(buttonLines().size(), before);
}

void TestActionLog::idBelongsToTheObjectRegisteredLast() {
    QPushButton first;
    QPushButton second;
    QVERIFY(ActionLog::add(29, &first));
    QVERIFY(ActionLog::add(29, &second));
    const int before = buttonLines().size();
    // Id 29 has moved to the second button, so this press must leave the file as it is.
    first.click();
    QCOMPARE(buttonLines().size(), before);
    second.click();
    QCOMPARE(buttonLines().size(), before + 1);
    QVERIFY(buttonLines().last().endsWith(" 29"));
}

void TestActionLog::actionsAreLoggedWhenTriggered() {
    QAction action("Open");
    QVERIFY(ActionLog::add(31, &action));
    const int before = buttonLines().size();
    // trigger() emits the action's signal directly, so no menu or window is needed.
    action.trigger();
    QCOMPARE(buttonLines().size(), before + 1);
    QVERIFY(buttonLines().last().endsWith(" 31"));
}

void TestActionLog::registeringAgainWritesOneLinePerPress() {
    QPushButton button;
    QVERIFY(ActionLog::add(40, &button));
    QVERIFY(ActionLog::add(41, &button));
    const int before = buttonLines().size();
    button.click();
    // The second registration replaces the first. Were both connections alive, one click would add
    // two lines, for 40 and for 41.
    QCOMPARE(buttonLines().size(), before + 1);
    QVERIFY(buttonLines().last().endsWith(" 41"));
}

void TestActionLog::missingFolderLosesThePress() {
    QPushButton button;
    QVERIFY(ActionLog::add(50, &button));
    const QString away = m_folder + ".away";
    // Renaming the folder takes the log file's path away while the button stays registered.
    QVERIFY(QDir().rename(m_folder, away));
    button.click();
    // The press must not create the folder again; if it did, renaming the old one back would also
    // fail.
    QVERIFY(!QFileInfo::exists(m_folder));
    QVERIFY(QDir().rename(away, m_folder));
    // The press is not kept for later either: no line with id 50 turns up once the folder is back.
    QVERIFY(!readText(ActionLog::instance()->logFilePath()).contains(" 50\n"));
}

void TestActionLog::eachRunStartsWithAnEmptyFile() {
    QTemporaryDir configHome;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both children get the same configuration home, so the second run meets the file the first
    // one left.
    environment.insert("XDG_CONFIG_HOME", configHome.path());
    runChildProcess("actionlog", {"7"}, environment);
    runChildProcess("actionlog", {"8"}, environment);
    const QString path = configHome.path() + "/" + QCoreApplication::applicationName() + "/logs/button.log";
    const QStringList lines = readText(path).split('\n', Qt::SkipEmptyParts);
    // Two runs with one press each would leave two lines if the file were continued; only the
    // second run's id 8 may remain.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("child ") && lines.first().endsWith(" 8"), qPrintable(lines.first()));
    QVERIFY(usersOnly(path));
}

// A child run of the client: registers one button under the given id and presses it once.
int runActionLogChild(int argc, char** argv) {
    // The arguments are the program, "--child", "actionlog" and the id, so the id is argv[3].
    if (argc < 4) return 2;
    // Has to come before QApplication, which picks its platform plugin when constructed. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int id = QByteArray(argv[3]).toInt();
    // A press is lost when the log folder is missing, so a child with a new configuration home
    // creates it first.
    QDir().mkpath(ZvLog::clientLogFolder());
    ActionLog::setAccountSource([] { return QString("child"); });
    QPushButton button;
    if (!ActionLog::add(id, &button)) return 1;
    button.click();
    return 0;
}

int runActionLogTests(int argc, char** argv) {
    TestActionLog tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_actionlog.moc"
