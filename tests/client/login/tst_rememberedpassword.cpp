// The remembered password: the account in the options file, the password only in a password store;
// an older client's reversible "pass" moved once; the desktop's secret store when none answers.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "clienttestmain.h"
#include "common/misc.h"
#include "common/moption.h"
#include "login/keychainpasswordstore.h"
#include "login/passwordstore.h"
#include "login/rememberedpassword.h"

namespace {

// The in-memory store answers before it returns; "<no answer>" shows one that did not.
QString passwordOf(RememberedPassword& remembered, const QString& account) {
    // A marker that differs from an empty password, so a callback that never ran cannot pass for
    // "nothing stored".
    QString out("<no answer>");
    remembered.readPassword(account, [&out](bool, const QString& password) { out = password; });
    return out;
}

// Returns what the store reported through the callback. False therefore means either a refusal or
// no answer before save returned.
bool saved(RememberedPassword& remembered, const QString& account, const QString& password, bool remember) {
    bool kept = false;
    remembered.save(account, password, remember, true, [&kept](bool done) { kept = done; });
    return kept;
}

}  // namespace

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
    // The tests compare this with QString(), which equals both null and empty text, so a blanked
    // entry passes.
    QString legacy() const { return m_options->option(RememberedPassword::kLegacyPasswordKey, "security").toString(); }

    // One directory serves the whole run, so setting.ini outlives each test. It is declared before
    // m_options so that the options object is destroyed first, while its directory still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<MOption> m_options;
};

// Opens the same file anew for each test. The account name and the old password are blanked
// because the previous test may have left them there; the stores need no such reset, as each test
// makes its own.
void TestRememberedPassword::init() {
    m_options.reset(new MOption(m_dir.filePath("setting.ini")));
    m_options->setOption(QString(), RememberedPassword::kNameKey, RememberedPassword::kGroup);
    m_options->setOption(QString(), RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
}

void TestRememberedPassword::cleanup() { m_options.reset(); }

void TestRememberedPassword::rememberedForTheAccountOnly() {
    InMemoryPasswordStore store;
    RememberedPassword remembered(store, *m_options);
    QVERIFY(saved(remembered, "teacher1", "abc123", true));
    QCOMPARE(remembered.account(), QString("teacher1"));
    QCOMPARE(passwordOf(remembered, "teacher1"), QString("abc123"));
    // Another account, and an empty one, still get an answer, but with an empty password: the
    // entry of teacher1 must not show up for them.
    QCOMPARE(passwordOf(remembered, "teacher2"), QString());
    QCOMPARE(passwordOf(remembered, QString()), QString());
    QCOMPARE(legacy(), QString());
    // The file holds no trace of the password, in any encoding.
    QFile file(m_options->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("abc123"));
    QVERIFY(!text.contains(Misc::strToBase64("abc123").toLatin1()));
}

// Saving with remember off removes the entry of that account alone. After the three saves teacher1
// has no password and student1 still has "xyz", while the account name is teacher1 again, because
// the name is recorded whether or not the password is.
void TestRememberedPassword::uncheckedForgetsTheAccountsEntry() {
    InMemoryPasswordStore store;
    RememberedPassword remembered(store, *m_options);
    QVERIFY(saved(remembered, "teacher1", "abc123", true));
    QVERIFY(saved(remembered, "student1", "xyz", true));
    // The callback also reports true when the request was to forget, so true means the request was
    // carried out, not that a password is held.
    QVERIFY(saved(remembered, "teacher1", "abc123", false));
    QCOMPARE(remembered.account(), QString("teacher1"));
    QCOMPARE(store.stored("teacher1"), QString());
    QCOMPARE(store.stored("student1"), QString("xyz"));
}

void TestRememberedPassword::legacyPasswordMovesOnce() {
    m_options->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    // The old form of the password, which the migration must turn into "abc" before it reaches the
    // store.
    m_options->setOption("MzQgUPA2BdMfGlZf", RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
    InMemoryPasswordStore store;
    RememberedPassword remembered(store, *m_options);
    remembered.migrateLegacyPassword();
    QCOMPARE(store.stored("teacher1"), QString("abc"));
    QCOMPARE(legacy(), QString());
    // Once: a later change of the store is not overwritten by a second run.
    store.write("teacher1", "newer");
    // The old entry is blank by now, so this run has nothing to move and "newer" stays.
    remembered.migrateLegacyPassword();
    QCOMPARE(store.stored("teacher1"), QString("newer"));
}

// With a store that is not available the old password has nowhere to go. It is cleared all the
// same, so the user has to type it again rather than have it stay in the file in a reversible
// form.
void TestRememberedPassword::legacyPasswordWithoutStoreIsCleared() {
    m_options->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    m_options->setOption("MzQgUPA2BdMfGlZf", RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
    InMemoryPasswordStore store(false);
    RememberedPassword remembered(store, *m_options);
    remembered.migrateLegacyPassword();
    QCOMPARE(legacy(), QString());
    // Empty and not "<no answer>": an unavailable store still calls back.
    QCOMPARE(passwordOf(remembered, "teacher1"), QString());
}

void TestRememberedPassword::nothingIsKeptWithoutStore() {
    InMemoryPasswordStore store(false);
    RememberedPassword remembered(store, *m_options);
    // Starts as true so that only a callback reporting false can satisfy the check below.
    bool available = true;
    remembered.readPassword(QString(), [&available](bool answered, const QString&) { available = answered; });
    QVERIFY(!available);
    QVERIFY(!saved(remembered, "teacher1", "abc123", true));
    // The name does not depend on the store, so it is kept even though the save reported false.
    QCOMPARE(remembered.account(), QString("teacher1"));
    QCOMPARE(passwordOf(remembered, "teacher1"), QString());
    QCOMPARE(legacy(), QString());
}

void TestRememberedPassword::keychainWithoutSecretServiceKeepsNothing() {
    // A session bus address nobody listens on: no secret service can answer.
    QTemporaryDir busDir;
    // Set before the store is made, so that it cannot reach the real session bus. The variable
    // stays changed for the rest of the process; this is the last test, and one added after it
    // would inherit the dead address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + busDir.filePath("no-bus")).toUtf8());
    KeychainPasswordStore store;
    QElapsedTimer elapsed;
    elapsed.start();
    // Every call returns at once; the answers come later, each exactly once. (Shared with the
    // answers, which could still come after a failed wait.)
    struct Answers {
        int probes = 0;
        int reads = 0;
        int writes = 0;
        // The two flags only ever go from false to true, so one wrong answer is not hidden by a
        // later correct one.
        bool anyAvailable = false;
        bool anyKept = false;
    };
    auto answers = std::make_shared<Answers>();
    store.read(QString(), [answers](bool available, const QString&) {
        ++answers->probes;
        answers->anyAvailable = answers->anyAvailable || available;
    });
    store.read("teacher1", [answers](bool available, const QString& password) {
        ++answers->reads;
        // A password that is not empty counts as an available store too, even if the flag says
        // otherwise.
        answers->anyAvailable = answers->anyAvailable || available || !password.isEmpty();
    });
    store.write("teacher1", "abc123", [answers](bool kept) {
        ++answers->writes;
        answers->anyKept = answers->anyKept || kept;
    });
    // Takes no callback here, so it has no counter; it only has to return within the time checked
    // next.
    store.remove("teacher1");
    QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    // Refused soon, not after the answer limit.
    QTRY_VERIFY_WITH_TIMEOUT(answers->probes == 1 && answers->reads == 1 && answers->writes == 1,
                             KeychainPasswordStore::kAnswerLimitMs - 1000);
    QVERIFY(!answers->anyAvailable);
    QVERIFY(!answers->anyKept);
    // Leaves time for a repeated answer to arrive; the sum must still be 3, one for each call with
    // a callback.
    QTest::qWait(50);
    QCOMPARE(answers->probes + answers->reads + answers->writes, 3);
}

ZV_QTEST_GUILESS_MAIN(TestRememberedPassword)
#include "tst_rememberedpassword.moc"
