/*
 * Checks the settings store: default values, immediate and private storage on disk, UTF-8 text,
 * use from several threads, and the folder the file lies in. Most tests open a store of their own
 * in a temporary folder, so they do not affect each other. The version tests use the process-wide
 * store instead and depend on order, since the first must see it before anything has been written.
 * For that reason main() also runs this class before the others.
 */
#include <QColor>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

#include "clienttestmain.h"
#include "common/jtccontext.h"
#include "common/moption.h"
#include "foundationtests.h"

// Qt Test calls the slots in the order of declaration. versionIsEmptyWithoutSettingsFile has to
// stay ahead of versionTextFromTheFile, which writes the value that the former expects to be
// absent.
class TestMOption : public QObject {
    Q_OBJECT
private slots:
    void versionIsEmptyWithoutSettingsFile();
    void missingFileReadsInvalid();
    void defaultsComeFromTheTableInAnyGroup_data();
    void defaultsComeFromTheTableInAnyGroup();
    void setOptionIsOnDiskWhenItReturns();
    void chineseTextRoundTrips();
    void settingsFileIsReadableByTheUserOnly();
    void versionTextFromTheFile();
    void readersAndAWriterDoNotRace();
    void dataPathIsTheApplicationFolder();
    void contextIsOneObject();
};

void TestMOption::versionIsEmptyWithoutSettingsFile() {
    QVERIFY(!MOption::instance()->option("version", "version").isValid());
    QCOMPARE(get_jtc_version(), QString(""));
    QCOMPARE(MOption::instance()->fileName(), testApplicationFolder() + "/setting.ini");
}

void TestMOption::missingFileReadsInvalid() {
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    QVERIFY(!store.option("version", "version").isValid());
    QVERIFY(!store.option("name", "security").isValid());
    // A key without a stored or default value gives an invalid QVariant, and toInt() turns that
    // into 0.
    QCOMPARE(store.option("width", "video_2").toInt(), 0);
}

// The groups are partly invented, because a default is found by its key alone. RemeberPasswd gives
// 0 in "Main" as well as in "security".
void TestMOption::defaultsComeFromTheTableInAnyGroup_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("RemeberPasswd in Main") << "RemeberPasswd"
                                           << "Main" << QVariant(0);
    QTest::newRow("RemeberPasswd elsewhere") << "RemeberPasswd"
                                             << "security" << QVariant(0);
    QTest::newRow("AeroTransparent") << "AeroTransparent"
                                     << "" << QVariant(251);
    QTest::newRow("Refresh_By_Hand") << "Refresh_By_Hand"
                                     << "x" << QVariant(2);
    QTest::newRow("Refresh_TIME") << "Refresh_TIME"
                                  << "x" << QVariant(5);
    QTest::newRow("QUITORHIDE") << "QUITORHIDE"
                                << "x" << QVariant(QString("QuitApp"));
    QTest::newRow("SHORTCUTS") << "SHORTCUTS"
                               << "x" << QVariant(QString("Ctrl + H"));
    QTest::newRow("WindowBGColor") << "WindowBGColor"
                                   << "x" << QVariant(QColor(100, 178, 226, 255));
    QTest::newRow("Recommand") << "Recommand"
                               << "x"
                               << QVariant(QStringList{"theme/saved/recommand/bg1.png", "theme/saved/recommand/bg2.png",
                                                       "theme/saved/recommand/bg3.png",
                                                       "theme/saved/recommand/bg4.png"});
}

void TestMOption::defaultsComeFromTheTableInAnyGroup() {
    QFETCH(QString, key);
    QFETCH(QString, group);
    QFETCH(QVariant, expected);
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    // The same default must come from a normal read that finds nothing stored and from a direct
    // look into the table.
    QCOMPARE(store.option(key, group), expected);
    QCOMPARE(store.defaultValue(key), expected);
}

void TestMOption::setOptionIsOnDiskWhenItReturns() {
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    // Shows that courseDir has no default, so the text found below can only come from the write.
    QVERIFY(!store.defaultValue("courseDir").isValid());
    store.setOption("/home/u/course", "courseDir", "system");
    // Read through a separate QFile while the store is still open. Reading back through the store
    // could be answered from memory and would not prove that the data reached the disk.
    QFile file(folder.filePath("setting.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("[system]") && text.contains("courseDir=/home/u/course"), text.constData());
    // A missing key still gives the table's default after writes.
    QCOMPARE(store.option("Refresh_TIME", "system"), QVariant(5));
}

void TestMOption::chineseTextRoundTrips() {
    QTemporaryDir folder;
    const QString name = QString::fromUtf8("张老师 Zhang");
    {
        // The inner block destroys the writer before the reader opens the file, so the name has to
        // travel through the file.
        MOption writer(folder.filePath("setting.ini"));
        writer.setOption(name, "name", "security");
    }
    MOption reader(folder.filePath("setting.ini"));
    QCOMPARE(reader.option("name", "security").toString(), name);
    QFile file(folder.filePath("setting.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An escaped form could also survive the round trip, so the raw UTF-8 bytes are looked for.
    QVERIFY2(file.readAll().contains(name.toUtf8()), "stored as UTF-8");
}

void TestMOption::settingsFileIsReadableByTheUserOnly() {
    QTemporaryDir folder;
    const QString path = folder.filePath("setting.ini");
    // The permission bits of group and others. Masking a file's permissions with them must leave
    // nothing.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    MOption store(path);
    // Constructing the store already creates the file, so its permissions can be checked before
    // the first write.
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    store.setOption(QString("secret"), "pass", "security");
    // Checked again after a write, since writing may replace the file and with it the permissions.
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());

    // A delivered file that others could read is tightened too.
    const QString delivered = folder.filePath("delivered.ini");
    QFile file(delivered);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[version]\nversion=orvane_client_6.0.1\n");
    file.close();
    // Readable by others on purpose. Opening the store must remove that bit and still keep the
    // version text, which the last check reads.
    QFile::setPermissions(delivered, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    MOption deliveredStore(delivered);
    QCOMPARE(QFile::permissions(delivered) & others, QFileDevice::Permissions());
    QCOMPARE(deliveredStore.option("version", "version").toString(), QString("orvane_client_6.0.1"));
}

void TestMOption::versionTextFromTheFile() {
    // Goes to the process-wide store and stays there for the tests that follow.
    MOption::instance()->setOption(QString("orvane_client_6.0.12"), "version", "version");
    QCOMPARE(get_jtc_version(), QString("orvane_client_6.0.12"));
}

// Four threads read while this one writes 1 to 100. A reader may see any value from 0 to 100,
// depending on timing, but nothing else. Bad reads are counted in an atomic and compared after the
// threads have ended, so the check itself stays on the test's thread.
void TestMOption::readersAndAWriterDoNotRace() {
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    store.setOption(0, "counter", "race");
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const int value = store.option("counter", "race").toInt();
                if (value < 0 || value > 100) ++badReads;
                // A default read while another group is selected must still be right.
                if (store.option("Refresh_TIME", "other").toInt() != 5) ++badReads;
            }
        });
    }
    for (int value = 1; value <= 100; ++value) store.setOption(value, "counter", "race");
    // Has to be set before the joins, because the readers loop until they see it and join() would
    // otherwise never return.
    done = true;
    for (auto& reader : readers) reader.join();
    QCOMPARE(badReads.load(), 0);
    QCOMPARE(store.option("counter", "race").toInt(), 100);
}

void TestMOption::dataPathIsTheApplicationFolder() {
    QCOMPARE(getAppDataPathV2(), testApplicationFolder());
    QCOMPARE(getDataPath(), testApplicationFolder());

    // A file in the place of the folder is replaced by the folder.
    QTemporaryDir folder;
    // Only "app" is created as a folder. The path "app/bin" is taken by an empty file, so
    // getDataPath() has to remove that file before it can make the folder.
    const QString app = folder.filePath("app/bin");
    QVERIFY(QDir().mkpath(folder.filePath("app")));
    QFile blocker(app);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setAppDataPathForTesting(app);
    const QString made = getDataPath();
    // The path is process-wide, and the temporary folder is deleted at the end of this test. It is
    // put back before the checks, because a failing check returns early and would leave later
    // tests with a folder that no longer exists.
    setAppDataPathForTesting(testApplicationFolder());
    QCOMPARE(made, app);
    QVERIFY(QFileInfo(app).isDir());
}

void TestMOption::contextIsOneObject() {
    QVERIFY(JtcContext::instance() != nullptr);
    // Two calls must give the same address, so state kept in the context is shared by its callers.
    QCOMPARE(JtcContext::instance(), JtcContext::instance());
}

int runMOptionTests(int argc, char** argv) {
    TestMOption tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_moption.moc"
