// The remembered password: the account in the options file, the password only in a password store;
// an older client's reversible "pass" moved once; the desktop's secret store when none answers.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "common/misc.h"
#include "common/moption.h"
#include "login/keychainpasswordstore.h"
#include "login/passwordstore.h"
#include "login/rememberedpassword.h"

class TestRememberedPassword : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rememberedForTheAccountOnly();
    void uncheckedForgetsTheAccountsEntry();
    void legacyPasswordMovesOnce();
    void legacyPasswordWithoutStoreIsCleared();
    void nothingIsKeptWithoutStore();
    void keychainWithoutSecretServiceKeepsNothing();

private:
    QString legacy() const { return m_options->option(RememberedPassword::kLegacyPasswordKey, "security").toString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<MOption> m_options;
};

void TestRememberedPassword::init() {
    m_options.reset(new MOption(m_dir.filePath("setting.ini")));
    m_options->setOption(QString(), RememberedPassword::kNameKey, RememberedPassword::kGroup);
    m_options->setOption(QString(), RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
}

void TestRememberedPassword::cleanup() { m_options.reset(); }

void TestRememberedPassword::rememberedForTheAccountOnly() {
    InMemoryPasswordStore store;
    RememberedPassword remembered(store, *m_options);
    QVERIFY(remembered.save("teacher1", "abc123", true));
    QCOMPARE(remembered.account(), QString("teacher1"));
    QCOMPARE(remembered.password("teacher1"), QString("abc123"));
    QCOMPARE(remembered.password("teacher2"), QString());
    QCOMPARE(remembered.password(QString()), QString());
    QCOMPARE(legacy(), QString());
    // The file holds no trace of the password, in any encoding.
    QFile file(m_options->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("abc123"));
    QVERIFY(!text.contains(Misc::strToBase64("abc123").toLatin1()));
}

void TestRememberedPassword::uncheckedForgetsTheAccountsEntry() {
    InMemoryPasswordStore store;
    RememberedPassword remembered(store, *m_options);
    QVERIFY(remembered.save("teacher1", "abc123", true));
    QVERIFY(remembered.save("student1", "xyz", true));
    QVERIFY(remembered.save("teacher1", "abc123", false));
    QCOMPARE(remembered.account(), QString("teacher1"));
    QCOMPARE(store.read("teacher1"), QString());
    QCOMPARE(store.read("student1"), QString("xyz"));
}

void TestRememberedPassword::legacyPasswordMovesOnce() {
    m_options->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    m_options->setOption("MzYzMTM2MzIzNjMz", RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
    InMemoryPasswordStore store;
    RememberedPassword remembered(store, *m_options);
    remembered.migrateLegacyPassword();
    QCOMPARE(store.read("teacher1"), QString("abc"));
    QCOMPARE(legacy(), QString());
    // Once: a later change of the store is not overwritten by a second run.
    store.write("teacher1", "newer");
    remembered.migrateLegacyPassword();
    QCOMPARE(store.read("teacher1"), QString("newer"));
}

void TestRememberedPassword::legacyPasswordWithoutStoreIsCleared() {
    m_options->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    m_options->setOption("MzYzMTM2MzIzNjMz", RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
    InMemoryPasswordStore store(false);
    RememberedPassword remembered(store, *m_options);
    remembered.migrateLegacyPassword();
    QCOMPARE(legacy(), QString());
    QCOMPARE(remembered.password("teacher1"), QString());
}

void TestRememberedPassword::nothingIsKeptWithoutStore() {
    InMemoryPasswordStore store(false);
    RememberedPassword remembered(store, *m_options);
    QVERIFY(!remembered.canRemember());
    QVERIFY(!remembered.save("teacher1", "abc123", true));
    QCOMPARE(remembered.account(), QString("teacher1"));
    QCOMPARE(remembered.password("teacher1"), QString());
    QCOMPARE(legacy(), QString());
}

void TestRememberedPassword::keychainWithoutSecretServiceKeepsNothing() {
    // A session bus address nobody listens on: no secret service can answer.
    QTemporaryDir busDir;
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + busDir.filePath("no-bus")).toUtf8());
    KeychainPasswordStore store;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!store.isAvailable());
    QVERIFY(!store.write("teacher1", "abc123"));
    QCOMPARE(store.read("teacher1"), QString());
    store.remove("teacher1");
    // Refused at once, not after the answer limit.
    QVERIFY2(elapsed.elapsed() < KeychainPasswordStore::kAnswerLimitMs, qPrintable(QString::number(elapsed.elapsed())));
}

QTEST_GUILESS_MAIN(TestRememberedPassword)
#include "tst_rememberedpassword.moc"
