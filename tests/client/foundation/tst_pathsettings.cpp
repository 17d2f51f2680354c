/*
 * Checks where the client puts its course files and how it keeps two banner addresses, both of
 * which can be read back from the one MOption store. That store outlives a test function, and Qt
 * Test runs the slots in the order they are declared, so the tests that expect nothing stored yet
 * come before those that store something. Translator, profile folder and banner requester are
 * global too, and the tests that set them also take them away.
 */
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTranslator>
#include <QtTest>

#include "clienttestmain.h"
#include "common/banner.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "foundationtests.h"

namespace {

// Translates the folder names of PathSettings as a translation file would.
class FolderTranslator : public QTranslator {
public:
    // A null string means "no translation here": Qt then falls back to the source text. This is
    // how "/record", which has no entry, stays "/record" while the two known names change.
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (QByteArray(context) != "PathSettings") return QString();
        if (QByteArray(sourceText) == "/screenshots") return QString::fromUtf8("/截图");
        if (QByteArray(sourceText) == "/download") return QString::fromUtf8("/下载");
        return QString();
    }
    // No translation file is loaded, so the base class would call this translator empty and
    // installTranslator would return false, which the test verifies.
    bool isEmpty() const override { return false; }
};

// Worked out at run time because the desktop folder differs from one machine and user to the next.
QString desktopCourseFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Orvane"; }

}  // namespace

class TestPathSettings : public QObject {
    Q_OBJECT
private slots:
    void bannersAreEmptyBeforeAnyReply();
    void noCourseDirFallsBackToTheDesktop();
    void profileFolderKeepsItsOwnFiles();
    void subFoldersBelowTheStoredCourseDir_data();
    void subFoldersBelowTheStoredCourseDir();
    void trailingSlashIsKept();
    void emptyCourseDirFallsBackAgain();
    void folderNamesAreTranslated();
    void bannerAddressesAreStored();
    void getBannersAsksForPositions12Then13();
    void getBannersWithoutWebClientAsksNothing();
};

void TestPathSettings::bannersAreEmptyBeforeAnyReply() {
    QCOMPARE(Banner::bannerForAdDialog(), QString(""));
    QCOMPARE(Banner::bannerForDevDialog(), QString(""));
}

void TestPathSettings::noCourseDirFallsBackToTheDesktop() {
    PathSettings paths;
    // With no desktop location the expected text would shrink to "/Orvane" and the comparisons
    // below would prove little, so that case fails first.
    QVERIFY(!QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).isEmpty());
    // With false the call reports just what is stored, here nothing; with true it fills in the
    // desktop folder.
    QCOMPARE(paths.courseDir(false), QString(""));
    QCOMPARE(paths.courseDir(true), desktopCourseFolder());
    QCOMPARE(paths.screenshotDir(), desktopCourseFolder() + "/screenshots");
}

// A client started with a profile folder keeps its course files, received files among them, below
// that folder; a stored course folder still wins.
void TestPathSettings::profileFolderKeepsItsOwnFiles() {
    // Read before the profile folder is set, so that setAppDataPathForTesting can put it back at
    // the end.
    const QString application = getAppDataPathV2();
    setProfileFolder("/data/student-profile");
    PathSettings paths;
    MOption::instance()->setOption(QString(), "courseDir", "system");
    // The results are collected here and compared only after the global state is restored, because
    // a failing QCOMPARE leaves the function at once and would hand the profile folder on to the
    // next tests.
    const QString fallback = paths.courseDir(true);
    const QString download = paths.downloadDir();
    MOption::instance()->setOption("/data/course", "courseDir", "system");
    const QString stored = paths.downloadDir();
    MOption::instance()->setOption(QString(), "courseDir", "system");
    setProfileFolder(QString());
    setAppDataPathForTesting(application);
    QCOMPARE(fallback, QString("/data/student-profile/Orvane"));
    QCOMPARE(download, QString("/data/student-profile/Orvane/download"));
    QCOMPARE(stored, QString("/data/course/download"));
    // The same object, made while the profile folder was set, now answers with the desktop again,
    // so the fallback is worked out at the call and not in the constructor.
    QCOMPARE(paths.courseDir(true), desktopCourseFolder());
}

void TestPathSettings::subFoldersBelowTheStoredCourseDir_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("screenshots") << "screenshotDir"
                                 << "/data/course/screenshots";
    QTest::newRow("download") << "downloadDir"
                              << "/data/course/download";
    QTest::newRow("record") << "recordDir"
                            << "/data/course/record";
    QTest::newRow("course") << "coursewareDir"
                            << "/data/course/course";
    QTest::newRow("update") << "UpdateClient"
                            << "/data/course/UpdateClient";
}

void TestPathSettings::subFoldersBelowTheStoredCourseDir() {
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    PathSettings paths(this);
    paths.setCourseDir("/data/course");
    QCOMPARE(paths.courseDir(true), QString("/data/course"));
    // Each row calls all five getters and picks one result by its name. A misspelt name would give
    // an empty string and fail the comparison.
    const QHash<QString, QString> folders = {{"screenshotDir", paths.screenshotDir()},
                                             {"downloadDir", paths.downloadDir()},
                                             {"recordDir", paths.recordDir()},
                                             {"coursewareDir", paths.coursewareDir()},
                                             {"UpdateClient", paths.UpdateClient()}};
    QCOMPARE(folders.value(operation), expected);
    // The setter writes through to the shared store, so other PathSettings objects see the folder
    // as well.
    QCOMPARE(MOption::instance()->option("courseDir", "system").toString(), QString("/data/course"));
}

void TestPathSettings::trailingSlashIsKept() {
    PathSettings paths;
    paths.setCourseDir("/data/course/");
    // The stored text is joined as it stands: "/data/course/" plus "/download" keeps both slashes.
    QCOMPARE(paths.downloadDir(), QString("/data/course//download"));
}

void TestPathSettings::emptyCourseDirFallsBackAgain() {
    PathSettings paths;
    paths.setCourseDir("/data/course");
    // An empty text counts as nothing stored, so the desktop fallback applies again instead of
    // paths starting at "/download" or "/record".
    paths.setCourseDir("");
    QCOMPARE(paths.courseDir(true), desktopCourseFolder());
    QCOMPARE(paths.recordDir(), desktopCourseFolder() + "/record");
}

void TestPathSettings::folderNamesAreTranslated() {
    FolderTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    PathSettings paths;
    paths.setCourseDir("/data/course");
    // All three folders are read while the translator is still installed and compared after it is
    // gone.
    const QString screenshots = paths.screenshotDir();
    const QString downloads = paths.downloadDir();
    const QString records = paths.recordDir();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(screenshots, QString::fromUtf8("/data/course/截图"));
    QCOMPARE(downloads, QString::fromUtf8("/data/course/下载"));
    QCOMPARE(records, QString("/data/course/record"));
}

void TestPathSettings::bannerAddressesAreStored() {
    Banner::setBannerForAdDialog("http://127.0.0.1/ad.png");
    Banner::setBannerForDevDialog("http://127.0.0.1/dev.gif");
    QCOMPARE(Banner::bannerForAdDialog(), QString("http://127.0.0.1/ad.png"));
    QCOMPARE(Banner::bannerForDevDialog(), QString("http://127.0.0.1/dev.gif"));
    // The addresses are also looked up by their raw keys, so a renamed key fails here even if
    // setter and getter still agree.
    QCOMPARE(MOption::instance()->option("ad", "banner").toString(), QString("http://127.0.0.1/ad.png"));
    QCOMPARE(MOption::instance()->option("devAd", "banner").toString(), QString("http://127.0.0.1/dev.gif"));
    // A later reply replaces the address.
    Banner::setBannerForAdDialog("http://127.0.0.1/ad2.png");
    QCOMPARE(Banner::bannerForAdDialog(), QString("http://127.0.0.1/ad2.png"));
}

void TestPathSettings::getBannersAsksForPositions12Then13() {
    QList<int> asked;
    Banner::setBannerRequester([&asked](int position) { asked.append(position); });
    Banner::getBanners();
    // The requester holds a reference to the local list, so it has to be taken away before this
    // function returns.
    Banner::setBannerRequester(nullptr);
    // The comparison covers the order too: 13 followed by 12 would fail.
    QCOMPARE(asked, (QList<int>{12, 13}));
}

void TestPathSettings::getBannersWithoutWebClientAsksNothing() {
    // Stored here again so that the check at the end does not depend on what an earlier test left
    // behind.
    Banner::setBannerForAdDialog("http://127.0.0.1/ad2.png");
    Banner::setBannerRequester(nullptr);
    Banner::getBanners();
    QCOMPARE(Banner::bannerForAdDialog(), QString("http://127.0.0.1/ad2.png"));
}

int runPathSettingsTests(int argc, char** argv) {
    TestPathSettings tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_pathsettings.moc"
