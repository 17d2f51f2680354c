/*
 * Checks where the client's logs belong and which files the daily clean-up deletes from them. A
 * data row names one file; the test creates it in a new temporary folder, runs the clean-up and
 * looks whether it is still there. The files have just been created, so their age can only come
 * from the stamp in the name. A marker file named after the day records that a folder has been
 * cleaned, and the tests rely on it to tell a first clean-up from a repeated one.
 */
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "zvlog/zvlog.h"
#include "zvlogtests.h"

namespace {

// The client folder's stamps separate their parts, as in 2024_03_05_08_09_10; the SDK folder's run
// them together, as in 20240305080910.
QString clientStamp(int daysAgo) { return noonDaysAgo(daysAgo).toString("yyyy_MM_dd_hh_mm_ss"); }
QString sdkStamp(int daysAgo) { return noonDaysAgo(daysAgo).toString("yyyyMMddhhmmss"); }

}  // namespace

class TestLogCleanUp : public QObject {
    Q_OBJECT
private slots:
    void foldersFollowTheInstallPlace();
    void clientFolder_data();
    void clientFolder();
    void clientFolderIsCleanedOncePerDay();
    void sdkFolder_data();
    void sdkFolder();
    void missingFolderIsLeftAlone();
};

// Changes the application folder and the profile for the whole process, so the order of the steps
// matters and both are put back before the end.
void TestLogCleanUp::foldersFollowTheInstallPlace() {
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QCOMPARE(ZvLog::clientLogFolder(), configFolder + "/logs");
    QCOMPARE(ZvLog::sdkLogFolder(), configFolder + "/sdk_log");
    QCOMPARE(ZvLog::uploadSettingsPath(), testApplicationFolder() + "/config/upload.ini");
    QCOMPARE(ZvLog::reporterProgramPath(), testApplicationFolder() + "/ZvLogReport");

    // An install path under "/Applications/" moves logs, SDK logs and settings into that folder.
    // The lower-case path further down does not, so the comparison respects case.
    const QString installed = "/Applications/OrvaneClient.app/Contents/MacOS";
    setAppDataPathForTesting(installed);
    QCOMPARE(ZvLog::clientLogFolder(), installed + "/logs");
    QCOMPARE(ZvLog::sdkLogFolder(), installed + "/sdk_log");
    QCOMPARE(ZvLog::uploadSettingsPath(), installed + "/config/upload.ini");
    setAppDataPathForTesting("/applications/lower-case");
    QCOMPARE(ZvLog::clientLogFolder(), configFolder + "/logs");

    // A client started with "--profile": its logs stay in that folder, apart from another client's.
    const QString profile = testApplicationFolder() + "/student-profile";
    // The profile now decides the folder, although the application folder set above is one that
    // leaves the logs in the configuration folder.
    setProfileFolder(profile);
    QCOMPARE(ZvLog::clientLogFolder(), profile + "/logs");
    QCOMPARE(ZvLog::sdkLogFolder(), profile + "/sdk_log");
    setProfileFolder(QString());
    // Later tests in the same program use the test's own folder again; the last comparison
    // confirms that the first location is back.
    setAppDataPathForTesting(testApplicationFolder());
    QCOMPARE(ZvLog::clientLogFolder(), configFolder + "/logs");
}

void TestLogCleanUp::clientFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");
    // The file name doubles as the row name, so a failure shows directly which name was judged
    // wrongly.
    auto row = [](const QString& name, bool kept) { QTest::newRow(qPrintable(name)) << name << kept; };
    row("sdk_" + clientStamp(15) + ".log", false);
    // The edge of the age limit for this folder: a stamp 14 days old stays, one 15 days old goes.
    row("sdk_" + clientStamp(14) + ".log", true);
    row(clientStamp(15) + ".log", false);
    row(clientStamp(0) + ".log", true);
    row("http_" + clientStamp(30) + ".log", false);
    row("sdk-error_" + clientStamp(15) + ".log", false);
    row("crash_" + clientStamp(15) + ".txt", false);
    row("recorde_" + clientStamp(15) + ".log", false);
    // The media bridge's own files age out like the others.
    row(clientStamp(20) + "_media.log", false);
    row(clientStamp(20) + "_mediaAlarm.log", false);
    row(clientStamp(3) + "_media.log", true);
    // Names that do not read as a log's time stamp stay.
    row(clientStamp(20) + "_notes.log", true);
    // The stamp is old enough, but "old_" is not a prefix the clean-up knows, unlike "sdk_" or
    // "http_".
    row("old_" + clientStamp(20) + ".log", true);
    // Has the shape of a stamp, but there is no hour 25, so it is not read as a time and stays in
    // spite of its age.
    row("2020_01_01_25_00_00.log", true);
    row("button.log", true);
    // Only earlier days' markers go; other names with "dat" in them are not markers.
    row(QDate::currentDate().addDays(-1).toString("yyyy_MM_dd") + ".dat", false);
    row(QDate::currentDate().addDays(-40).toString("yyyy_MM_dd") + ".dat", false);
    row("update.log", true);
    row("data.txt", true);
    row("my.dat", true);
    // Month 13 makes this an invalid date, so it is not taken for an earlier day's marker.
    row("2024_13_45.dat", true);
    // Not listed: no dot in the name.
    row(clientStamp(20), true);
}

void TestLogCleanUp::clientFolder() {
    QFETCH(QString, name);
    QFETCH(bool, kept);
    // A new folder for each row: a marker from the row before would stop the clean-up from doing
    // anything.
    QTemporaryDir folder;
    QVERIFY(touch(folder.filePath(name)));
    ZvLog::instance()->removeLogs(folder.path());
    QCOMPARE(QFile::exists(folder.filePath(name)), kept);
    const QString marker = folder.filePath(QDate::currentDate().toString("yyyy_MM_dd") + ".dat");
    // The marker is written whether or not the row's file was deleted.
    QCOMPARE(readText(marker), QString("1"));
    // The day marker is the user's only, as the logs are.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(marker).constData(), &st), 0);
    // QCOMPARE needs the same type on both sides, hence the mode_t around the expected value.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TestLogCleanUp::clientFolderIsCleanedOncePerDay() {
    QTemporaryDir folder;
    // Cleaning the empty folder leaves today's marker, which makes the second call below skip a
    // file 20 days old.
    ZvLog::instance()->removeLogs(folder.path());
    const QString old = folder.filePath("sdk_" + clientStamp(20) + ".log");
    QVERIFY(touch(old));
    ZvLog::instance()->removeLogs(folder.path());
    QVERIFY(QFile::exists(old));

    // Without the marker the day counts as not yet cleaned, so the same call now deletes the file.
    QVERIFY(QFile::remove(folder.filePath(QDate::currentDate().toString("yyyy_MM_dd") + ".dat")));
    ZvLog::instance()->removeLogs(folder.path());
    QVERIFY(!QFile::exists(old));
}

void TestLogCleanUp::sdkFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");
    auto row = [](const QString& name, bool kept) { QTest::newRow(qPrintable(name)) << name << kept; };
    row(sdkStamp(3) + ".log", false);
    // The SDK folder has a shorter limit: two days stay, three days go. Only a bare stamp ending
    // in ".log" is judged; the same stamp with a prefix, another ending or none stays.
    row(sdkStamp(2) + ".log", true);
    row(sdkStamp(3) + ".txt", true);
    row(sdkStamp(3), true);
    row("sdk_" + sdkStamp(3) + ".log", true);
    row(QDate::currentDate().addDays(-1).toString("yyyyMMdd") + ".dat", false);
    row("update.dat", true);
}

void TestLogCleanUp::sdkFolder() {
    QFETCH(QString, name);
    QFETCH(bool, kept);
    QTemporaryDir folder;
    QVERIFY(touch(folder.filePath(name)));
    ZvLog::instance()->removeSdkLogs(folder.path());
    QCOMPARE(QFile::exists(folder.filePath(name)), kept);
    QCOMPARE(readText(folder.filePath(QDate::currentDate().toString("yyyyMMdd") + ".dat")), QString("1"));

    // A second clean-up the same day touches nothing.
    const QString old = folder.filePath(sdkStamp(5) + ".log");
    QVERIFY(touch(old));
    ZvLog::instance()->removeSdkLogs(folder.path());
    QVERIFY(QFile::exists(old));
}

void TestLogCleanUp::missingFolderIsLeftAlone() {
    QTemporaryDir parent;
    const QString missing = parent.filePath("sdk_log");
    // Neither clean-up may create the folder just to put its day marker there.
    ZvLog::instance()->removeSdkLogs(missing);
    ZvLog::instance()->removeLogs(missing);
    QVERIFY(!QFileInfo::exists(missing));
}

int runLogCleanUpTests(int argc, char** argv) {
    TestLogCleanUp tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_logcleanup.moc"
