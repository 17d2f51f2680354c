/*
 * Starts a small recording program through OutsideProgram and reads back what it wrote, since a
 * detached process hands nothing else to the test. The record file is named in an environment
 * variable that the child inherits. Paths that are relative, missing or empty must give false.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/outsideprogram.h"
#include "foundationtests.h"

// The one way the client starts outside programs, with the log reporter's stand-in as the program.
class TestOutsideProgram : public QObject {
    Q_OBJECT
private slots:
    void startsByAbsolutePathWithItsArguments();
    void refusesWhatItCannotStart_data();
    void refusesWhatItCannotStart();
};

void TestOutsideProgram::startsByAbsolutePathWithItsArguments() {
    QTemporaryDir folder;
    const QString record = folder.filePath("record");
    qputenv("ZVLOGREPORT_RECORD", record.toUtf8());
    // An argument with blanks and shell characters reaches the program as one argument, unchanged.
    QVERIFY(OutsideProgram::startDetached(ZVLOGREPORT_PATH, {"/tmp/a dump.dmp", "$(rm -rf x);`y`"}));
    // The start does not wait for the child to finish, so the file is polled until it has content,
    // for ten seconds at the longest.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The record is the argument count, then the arguments, parted by tabs. The count is 2 because
    // neither the blank nor the semicolon splits anything.
    QCOMPARE(file.readAll(), QByteArray("2\t/tmp/a dump.dmp\t$(rm -rf x);`y`\n"));
    qunsetenv("ZVLOGREPORT_RECORD");
}

void TestOutsideProgram::refusesWhatItCannotStart_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("relative path") << "ZvLogReport";
    QTest::newRow("missing program") << QDir::tempPath() + "/no-such-program-of-orvane";
    QTest::newRow("empty path") << QString();
}

void TestOutsideProgram::refusesWhatItCannotStart() {
    QFETCH(QString, program);
    QVERIFY(!OutsideProgram::startDetached(program));
}

int runOutsideProgramTests(int argc, char** argv) {
    TestOutsideProgram tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_outsideprogram.moc"
