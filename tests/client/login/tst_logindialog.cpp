// The login dialog, offscreen, with an in-memory password store and the local web services as the
// event log and sign-on peer.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <utility>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "guiwatchdog.h"
#include "localwebserver.h"
#include "login/covlogindlg.h"
#include "login/loginmanager.h"
#include "login/passwordstore.h"
#include "login/rememberedpassword.h"
#include "urlcatcher.h"
#include "wapper/apiwrapper.h"

namespace {

// Generous bound for a loaded machine under sanitizers.
const int kReplyLimitMs = 30000;

MOption* options() { return MOption::instance(); }

// An option set to an empty or null string reads back as an empty string, so the tests check
// "nothing kept" by comparing with QString().
QString stored(const char* key) { return options()->option(key, RememberedPassword::kGroup).toString(); }

}  // namespace

namespace {

// A secret store that answers reads only when the test says so, or never.
class HeldPasswordStore : public PasswordStore {
public:
    // Only queues the callback. The dialog's constructor therefore returns with its read still
    // open, which is the state the two slow-store tests need.
    void read(const QString&, ReadDone done) override { m_reads.append(done); }
    // Drops the request and its callback: nothing is kept, and the writer never hears back.
    void write(const QString&, const QString&, WriteDone) override {}
    void remove(const QString&) override {}
    int pendingReads() const { return m_reads.size(); }
    // Gives the same answer to every read queued so far, on the caller's stack, so a test can
    // check the dialog on the very next line.
    void answer(bool available, const QString& password) {
        // The list is emptied before the first callback runs. A callback that starts another read
        // then appends to the fresh list instead of changing the one being walked, and no callback
        // is answered twice.
        const QList<ReadDone> reads = std::exchange(m_reads, {});
        for (const ReadDone& done : reads) done(available, password);
    }

private:
    QList<ReadDone> m_reads;
};

}  // namespace

// Each test builds a COvLoginDlg on a store it can inspect, works the child widgets by object
// name, and then either emits LoginManager::loginResult itself or waits for the local server's
// answer. The options, the LoginManager and the ApiWrapper are shared by the whole process, so
// init() resets the settings and cleanup() waits for log-ins still under way. Qt Test runs the
// slots in the order declared here, which is what keeps the real log-ins at the end.
class TestLoginDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAsBuilt();
    void emptyFieldsAreRefused_data();
    void emptyFieldsAreRefused();
    void passwordValidator();
    void submitDisablesSendsTheEventAndStores();
    void returnWhileRunningDoesNothing();
    void resultTexts_data();
    void resultTexts();
    void successAccepts();
    void escapeIgnoredCloseRejects();
    void versionLabel_data();
    void versionLabel();
    void clearAndViewButtons();
    void linksOpenConfiguredPages();
    void rememberedPasswordRoundTrip();
    void legacyPasswordMovesIntoTheStore();
    void withoutSecretStoreNothingIsRemembered();
    void silentStoreHoldsNothingUp();
    void passwordFillsInWhenTheStoreAnswers_data();
    void passwordFillsInWhenTheStoreAnswers();
    void backgroundClickTakesFocusFromFields();
    // Last: they log in for real, and sign-on keeps its counters for the run.
    void mistypedPasswordKeepsTheRememberedOne();
    void demoTeacherLogsInThroughTheDialog();
    void refusedSignOnShowsTheTimeOutText();

private:
    // The name is the object name set on the widget in the dialog. findChild gives null when the
    // name or the type differs, so renaming a widget there means changing it here too.
    template <typename T>
    static T* child(COvLoginDlg& dialog, const char* name) {
        return dialog.findChild<T*>(name);
    }
    QJsonObject lastEvent() const;
    // Submits by the button (or the key) and counts the web log-in it started, if any.
    void submit(COvLoginDlg& dialog, Qt::Key key = Qt::Key_unknown);

    // One server for the whole class; its event journal grows from test to test, so tests compare
    // against a count taken beforehand and not against a fixed number.
    LocalWebServer m_server;
    // Shared with the dialog, so that a test can still look into the store after the dialog is
    // gone. init() makes a new, empty one for each test and each data row.
    std::shared_ptr<InMemoryPasswordStore> m_store;
    UrlCatcher m_catcher;
    // Web log-ins the tests started and the results the web API client gave.
    int m_started = 0;
    // Runs for the whole class and is not cleared between tests, just like m_started, so the two
    // totals can be compared directly.
    std::unique_ptr<QSignalSpy> m_webResults;
};

// A failed start ends the run here: Qt Test skips the test functions when initTestCase() fails.
void TestLoginDialog::initTestCase() {
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    options()->setOption(m_server.selectUrl(), ServerConfig::kSignalSelectUrl, ServerConfig::kGroup);
    // The spy has to be listening before the first log-in. A result it missed would leave its
    // count below m_started, and every later cleanup() would run into its time limit.
    m_webResults.reset(new QSignalSpy(ApiWrapper::instance(), &ApiWrapper::loginResult));
}

void TestLoginDialog::cleanupTestCase() { m_server.stop(); }

// Runs before every data row too, so no row sees the name, password or store contents of the one
// before.
void TestLoginDialog::init() {
    // Repeated for each test because linksOpenConfiguredPages() blanks two of the server
    // addresses.
    m_server.configureClient();
    m_store = std::make_shared<InMemoryPasswordStore>();
    options()->setOption(QString(), RememberedPassword::kNameKey, RememberedPassword::kGroup);
    options()->setOption(QString(), RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
    // versionLabel() changes this option, so it gets a known value again.
    options()->setOption("orvane_client_5.0.3", "version", "version");
    m_catcher.urls.clear();
}

// Log-ins run on in the background even when a test has emitted its own result and finished. Their
// real results come through the shared LoginManager, which any open dialog listens to, so a late
// one could close the next test's dialog or change its text.
void TestLoginDialog::cleanup() {
    // Every web log-in a test started has answered before the next test builds its dialog.
    QTRY_VERIFY_WITH_TIMEOUT(m_webResults->size() >= m_started, kReplyLimitMs);
    // Comes after the wait, so that a fault a test has set stays in force until the log-in it was
    // meant for has been answered.
    m_server.clearWebFaults();
}

// The upload carries its JSON as text in the form field "events". If that field is absent or does
// not parse, the result is an empty object, so polling it before the first event arrives is
// harmless.
QJsonObject TestLoginDialog::lastEvent() const {
    return QJsonDocument::fromJson(m_server.lastParams("events").value("events").toString().toUtf8()).object();
}

// A log-in counts as started only if the button goes from enabled to disabled during the call. An
// empty field leaves it enabled and a press during a running attempt finds it already disabled, so
// neither is counted. Counting one too many would make cleanup() wait for a result that never
// comes. This relies on the dialog disabling the button before the click or key press returns.
void TestLoginDialog::submit(COvLoginDlg& dialog, Qt::Key key) {
    auto* button = child<QPushButton>(dialog, "btnLogin");
    const bool wasEnabled = button->isEnabled();
    if (key == Qt::Key_unknown) {
        button->click();
    } else {
        // The key goes to the dialog itself, not to a field or the button, so it is the dialog's
        // own key handling that is tested.
        QTest::keyClick(&dialog, key);
    }
    if (wasEnabled && !button->isEnabled()) ++m_started;
}

// The dialog is never shown here; sizes, texts and flags must already be right after construction.
void TestLoginDialog::formAsBuilt() {
    COvLoginDlg dialog(nullptr, m_store);
    QCOMPARE(dialog.size(), QSize(960, 520));
    QCOMPARE(dialog.windowTitle(), QString("Orvane Client"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(child<QWidget>(dialog, "stacketWidget")->width(), 600);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditAccount")->placeholderText(), QString("Account"));
    auto* password = child<QLineEdit>(dialog, "lineEditPwd");
    QCOMPARE(password->placeholderText(), QString("Password"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(child<QPushButton>(dialog, "btnLogin")->text(), QString("Login"));
    QCOMPARE(child<QPushButton>(dialog, "btnLogin")->size(), QSize(270, 50));
    QCOMPARE(child<QPushButton>(dialog, "btnLogin")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(child<QCheckBox>(dialog, "checkBox")->text(), QString("Remember "));
    QCOMPARE(child<QPushButton>(dialog, "btnRegister")->text(), QString("Register"));
    QCOMPARE(child<QPushButton>(dialog, "btnForgot")->text(), QString("Forgot"));
    QVERIFY(child<QLabel>(dialog, "labelTips")->text().isEmpty());
    QVERIFY(child<QLabel>(dialog, "labelTips_2")->text().isEmpty());
    // isHidden() and not isVisible(): in a window that is not shown no child is visible, so
    // isVisible() would be false even for a button that is due to appear.
    QVERIFY(child<QPushButton>(dialog, "clearButton")->isHidden());
    QVERIFY(child<QPushButton>(dialog, "viewButton")->isHidden());
    QCOMPARE(child<QPushButton>(dialog, "viewButton")->size(), QSize(17, 17));
    // The pictures are compiled in.
    QVERIFY(!QPixmap(":/img/login_left_default").isNull());
    for (const char* picture :
         {":/btn/btn/btn_sys_min.png", ":/btn/btn/btn_sys_close.png", ":/img/img/login_logo.png",
          ":/btn/btn/btn_normal_1.png", ":/btn/btn/btn_hover_1.png", ":/btn/btn/btn_pressed_1.png",
          ":/check/check/check_normal.png", ":/check/check/check_checked.png"}) {
        QVERIFY2(!QPixmap(picture).isNull(), picture);
    }
    // The picture sizes have to match the widgets: the left picture is as wide as stacketWidget
    // (600) and as high as the dialog (520), and the button picture has the button's 270 x 50.
    QCOMPARE(QPixmap(":/img/login_left_default").size(), QSize(600, 520));
    QCOMPARE(QPixmap(":/img/img/login_logo.png").size(), QSize(160, 140));
    QCOMPARE(QPixmap(":/btn/btn/btn_normal_1.png").size(), QSize(270, 50));
    QCOMPARE(QPixmap(":/check/check/check_normal.png").size(), QSize(14, 14));
}

void TestLoginDialog::emptyFieldsAreRefused_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("tip");
    QTest::newRow("no account") << ""
                                << "abc"
                                << "User name is empty!";
    // Three blanks count as empty, because the account is trimmed before it is checked.
    QTest::newRow("blank account") << "   "
                                   << "abc"
                                   << "User name is empty!";
    QTest::newRow("no password") << "teacher1"
                                 << ""
                                 << "Password is empty!";
    // With both fields empty the account is reported, which pins the order of the two checks.
    QTest::newRow("both") << ""
                          << ""
                          << "User name is empty!";
}

void TestLoginDialog::emptyFieldsAreRefused() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, tip);
    COvLoginDlg dialog(nullptr, m_store);
    child<QLineEdit>(dialog, "lineEditAccount")->setText(account);
    child<QLineEdit>(dialog, "lineEditPwd")->setText(password);
    // Remembering is switched on so that a refused submit which stored something anyway would show
    // in the name option or the store below.
    child<QCheckBox>(dialog, "checkBox")->setChecked(true);
    const int events = m_server.journalCount("events");
    submit(dialog);
    QCOMPARE(child<QLabel>(dialog, "labelTips")->text(), tip);
    QVERIFY(child<QPushButton>(dialog, "btnLogin")->isEnabled());
    QCOMPARE(stored(RememberedPassword::kNameKey), QString());
    QCOMPARE(m_store->stored(account), QString());
    QCOMPARE(m_server.journalCount("events"), events);
}

void TestLoginDialog::passwordValidator() {
    COvLoginDlg dialog(nullptr, m_store);
    auto* password = child<QLineEdit>(dialog, "lineEditPwd");
    // Typed key by key because QLineEdit applies its validator to typed input but not to
    // setText(). Each refused character is dropped by itself: of the 12 keys, the hyphen, blank,
    // underscore, dot and exclamation mark go, and the other seven stay.
    QTest::keyClicks(password, "ab-c d_e.f!9");
    QCOMPARE(password->text(), QString("abcdef9"));
    password->clear();
    // The 31st character is refused, and the 30 before it are kept.
    QTest::keyClicks(password, QString(31, 'x'));
    QCOMPARE(password->text(), QString(30, 'x'));
    // The account takes anything.
    auto* account = child<QLineEdit>(dialog, "lineEditAccount");
    QTest::keyClicks(account, "a b-c@d");
    QCOMPARE(account->text(), QString("a b-c@d"));
}

void TestLoginDialog::submitDisablesSendsTheEventAndStores() {
    COvLoginDlg dialog(nullptr, m_store);
    // The blanks around the name must be gone from both the stored name and the key under which
    // the password is kept.
    child<QLineEdit>(dialog, "lineEditAccount")->setText("  teacher1 ");
    child<QLineEdit>(dialog, "lineEditPwd")->setText("abc123");
    child<QCheckBox>(dialog, "checkBox")->setChecked(true);
    const int events = m_server.journalCount("events");
    // Taken before the submit, so that the event's time stamp can be bracketed between this moment
    // and the time of the check.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    submit(dialog);
    QVERIFY(!child<QPushButton>(dialog, "btnLogin")->isEnabled());
    QCOMPARE(stored(RememberedPassword::kNameKey), QString("teacher1"));
    QCOMPARE(stored(RememberedPassword::kLegacyPasswordKey), QString());
    // The password only once this attempt has succeeded.
    QCOMPARE(m_store->stored("teacher1"), QString());
    // Stands in for the server's success, so the store can be checked at once. The real log-in
    // goes on in the background and is waited for in cleanup().
    emit LoginManager::instance()->loginResult(true, QString());
    QCOMPARE(m_store->stored("teacher1"), QString("abc123"));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("events") > events, kReplyLimitMs);
    const QJsonObject et = lastEvent().value("et").toObject();
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order, whatever
    // order they were sent in.
    QCOMPARE(et.keys(), QStringList({"action", "etts", "event"}));
    QCOMPARE(et.value("event").toString(), QString("login"));
    QCOMPARE(et.value("action").toString(), QString("1"));
    // The stamp travels as a string of milliseconds. Text that is not a number would turn into 0
    // and fail the lower bound.
    const qint64 etts = et.value("etts").toString().toLongLong();
    QVERIFY(etts >= before && etts <= QDateTime::currentMSecsSinceEpoch());
}

void TestLoginDialog::returnWhileRunningDoesNothing() {
    COvLoginDlg dialog(nullptr, m_store);
    child<QLineEdit>(dialog, "lineEditAccount")->setText("teacher1");
    child<QLineEdit>(dialog, "lineEditPwd")->setText("abc123");
    const int events = m_server.journalCount("events");
    submit(dialog, Qt::Key_Return);
    QVERIFY(!child<QPushButton>(dialog, "btnLogin")->isEnabled());
    // The first event must have arrived before the further key presses; otherwise it could come in
    // later and be mistaken for one of theirs.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("events"), events + 1, kReplyLimitMs);
    // A second Return and an Enter while the button is disabled: no second attempt. A marker event
    // sent afterwards arrives as the only further one.
    submit(dialog, Qt::Key_Return);
    submit(dialog, Qt::Key_Enter);
    ApiWrapper::instance()->callUploadBigData({{"event", "marker"}});
    QTRY_COMPARE_WITH_TIMEOUT(lastEvent().value("et").toObject().value("event").toString(), QString("marker"),
                              kReplyLimitMs);
    // With 4 events at the start, the first attempt makes 5 and the marker 6. A second attempt
    // would have made it 7.
    QCOMPARE(m_server.journalCount("events"), events + 2);
}

// The time-out text replaces any error that contains "necode", wherever it stands, but only in
// lower case. Other errors, the empty one included, are shown as they are.
void TestLoginDialog::resultTexts_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    const QString timeout = COvLoginDlg::kTimeoutText;
    QTest::newRow("necode") << "necode" << timeout;
    QTest::newRow("necode inside") << "sso necode 3" << timeout;
    QTest::newRow("other case") << "NECODE"
                                << "NECODE";
    QTest::newRow("rejection") << "Account or password mistake, please login again"
                               << "Account or password mistake, please login again";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLoginDialog::resultTexts() {
    QFETCH(QString, error);
    QFETCH(QString, shown);
    COvLoginDlg dialog(nullptr, m_store);
    child<QLineEdit>(dialog, "lineEditAccount")->setText("teacher1");
    child<QLineEdit>(dialog, "lineEditPwd")->setText("abc123");
    submit(dialog);
    QVERIFY(!child<QPushButton>(dialog, "btnLogin")->isEnabled());
    // Handled within the emit, so the label and the button can be checked straight away. A failed
    // attempt must enable the button again, or the user could not retry.
    emit LoginManager::instance()->loginResult(false, error);
    QCOMPARE(child<QLabel>(dialog, "labelTips")->text(), shown);
    QVERIFY(child<QPushButton>(dialog, "btnLogin")->isEnabled());
}

// No log-in is submitted: the dialog accepts on any success the shared LoginManager reports,
// whoever started it.
void TestLoginDialog::successAccepts() {
    COvLoginDlg dialog(nullptr, m_store);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() returns at once, unlike exec(), which would block the test before it could emit the
    // result.
    dialog.open();
    emit LoginManager::instance()->loginResult(true, QString());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void TestLoginDialog::escapeIgnoredCloseRejects() {
    COvLoginDlg dialog(nullptr, m_store);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Also sent to a field, since that is where the user's focus usually is. QDialog by default
    // rejects on Escape, so the dialog has to suppress that for both ways in.
    QTest::keyClick(child<QLineEdit>(dialog, "lineEditAccount"), Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.size(), 0);
    dialog.close();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));

    // A second dialog, because the first has already finished and its close button could not be
    // told apart from the close() above.
    COvLoginDlg second(nullptr, m_store);
    QSignalSpy secondFinished(&second, &QDialog::finished);
    second.open();
    child<QPushButton>(second, "btnSysClose")->click();
    QCOMPARE(secondFinished.size(), 1);
    QCOMPARE(secondFinished.at(0).at(0).toInt(), int(QDialog::Rejected));
}

// The label shows what follows the last underscore. "orvane_client_5.0.3" has two and gives
// "5.0.3", a version without any is shown whole, and one that ends in an underscore leaves
// nothing.
void TestLoginDialog::versionLabel_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("label");
    QTest::newRow("prefixed") << "orvane_client_5.0.3"
                              << "5.0.3";
    QTest::newRow("plain") << "5.0.3"
                           << "5.0.3";
    QTest::newRow("trailing") << "5.0.3_"
                              << "";
    QTest::newRow("missing") << ""
                             << "";
}

void TestLoginDialog::versionLabel() {
    QFETCH(QString, version);
    QFETCH(QString, label);
    // Set before the dialog is built, so that the label it makes already has this version to work
    // from.
    options()->setOption(version, "version", "version");
    COvLoginDlg dialog(nullptr, m_store);
    QCOMPARE(child<QLabel>(dialog, "labelVersion")->text(), label);
}

void TestLoginDialog::clearAndViewButtons() {
    COvLoginDlg dialog(nullptr, m_store);
    // Shown for real because isVisible() is checked, and because the button positions depend on
    // the finished layout.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* account = child<QLineEdit>(dialog, "lineEditAccount");
    auto* password = child<QLineEdit>(dialog, "lineEditPwd");
    auto* clear = child<QPushButton>(dialog, "clearButton");
    auto* view = child<QPushButton>(dialog, "viewButton");
    QTest::keyClicks(account, "t");
    QVERIFY(clear->isVisible());
    // The field may sit inside nested widgets, so its corner is mapped to dialog coordinates
    // before it is compared with the button's geometry. The button's right edge must lie 10 pixels
    // inside the field's.
    const QRect field(account->mapTo(&dialog, QPoint(0, 0)), account->size());
    QCOMPARE(clear->geometry().right(), field.right() - 10);
    QCOMPARE(clear->geometry().center().y(), field.center().y());
    clear->click();
    QCOMPARE(account->text(), QString());
    QVERIFY(!clear->isVisible());

    QTest::keyClicks(password, "abc");
    QVERIFY(view->isVisible());
    const QRect passwordField(password->mapTo(&dialog, QPoint(0, 0)), password->size());
    QCOMPARE(view->geometry().right(), passwordField.right() - 10);
    // The first click shows the password in plain text, the second hides it again.
    view->click();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    view->click();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    password->clear();
    QVERIFY(!view->isVisible());
}

void TestLoginDialog::linksOpenConfiguredPages() {
    {
        COvLoginDlg dialog(nullptr, m_store);
        child<QPushButton>(dialog, "btnRegister")->click();
        child<QPushButton>(dialog, "btnForgot")->click();
    }
    const QString local = m_server.apiUrl();
    // Registration is a page of the web site, and the forgotten password goes to the site root
    // with a query. With the local settings both begin with the test server's address.
    QCOMPARE(m_catcher.urls, QList<QUrl>({QUrl(local + "/login.php?do=reg"), QUrl(local + "/?forget=1")}));
    // Without settings: the built-in addresses, over https.
    options()->setOption(QVariant(), ServerConfig::kWebSiteUrl, ServerConfig::kGroup);
    // A null value counts as not set, which makes the dialog fall back to its built-in address.
    // The next init() puts the test addresses back.
    options()->setOption(QVariant(), ServerConfig::kSignOnUrl, ServerConfig::kGroup);
    m_catcher.urls.clear();
    COvLoginDlg dialog(nullptr, m_store);
    child<QPushButton>(dialog, "btnRegister")->click();
    child<QPushButton>(dialog, "btnForgot")->click();
    QCOMPARE(m_catcher.urls.size(), 2);
    // Only the scheme, path and query of the built-in addresses are pinned, not the host.
    for (const QUrl& url : m_catcher.urls) QCOMPARE(url.scheme(), QString("https"));
    QCOMPARE(m_catcher.urls.at(0).path(), QString("/login.php"));
    QCOMPARE(m_catcher.urls.at(0).query(), QString("do=reg"));
    QCOMPARE(m_catcher.urls.at(1).query(), QString("forget=1"));
}

// Three dialogs in turn on one store: the first saves, the second fills in and is told to forget,
// the third must start without a password. Each of the first two is destroyed before the next is
// built, as a new start of the client would have it.
void TestLoginDialog::rememberedPasswordRoundTrip() {
    {
        COvLoginDlg dialog(nullptr, m_store);
        child<QLineEdit>(dialog, "lineEditAccount")->setText("teacher1");
        child<QLineEdit>(dialog, "lineEditPwd")->setText("abc123");
        child<QCheckBox>(dialog, "checkBox")->setChecked(true);
        submit(dialog);
        emit LoginManager::instance()->loginResult(true, QString());
    }
    QCOMPARE(m_store->stored("teacher1"), QString("abc123"));
    QCOMPARE(stored(RememberedPassword::kLegacyPasswordKey), QString());
    {
        COvLoginDlg dialog(nullptr, m_store);
        QCOMPARE(child<QLineEdit>(dialog, "lineEditAccount")->text(), QString("teacher1"));
        QCOMPARE(child<QLineEdit>(dialog, "lineEditPwd")->text(), QString("abc123"));
        QVERIFY(child<QCheckBox>(dialog, "checkBox")->isChecked());
        // The button has to appear for a password that was filled in as well, not only for a typed
        // one.
        QVERIFY(!child<QPushButton>(dialog, "viewButton")->isHidden());
        child<QCheckBox>(dialog, "checkBox")->setChecked(false);
        submit(dialog);
        // Unchecked, the stored password goes at once, whatever the outcome.
        QCOMPARE(m_store->stored("teacher1"), QString());
        // A failure, to show that forgetting does not depend on success, while saving does.
        emit LoginManager::instance()->loginResult(false, "necode");
    }
    QCOMPARE(m_store->stored("teacher1"), QString());
    // Unticking the box forgets the password only; the account name is still filled in next time.
    QCOMPARE(stored(RememberedPassword::kNameKey), QString("teacher1"));
    COvLoginDlg dialog(nullptr, m_store);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditPwd")->text(), QString());
    QVERIFY(!child<QCheckBox>(dialog, "checkBox")->isChecked());
}

// Building the dialog is enough to move the password: it is read from the old option, put into the
// store under the account name, and the option is emptied. No log-in is needed for that.
void TestLoginDialog::legacyPasswordMovesIntoTheStore() {
    options()->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    options()->setOption("MzQgUPA2BdMfGlZf", RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
    COvLoginDlg dialog(nullptr, m_store);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditPwd")->text(), QString("abc"));
    QVERIFY(child<QCheckBox>(dialog, "checkBox")->isChecked());
    QCOMPARE(m_store->stored("teacher1"), QString("abc"));
    QCOMPARE(stored(RememberedPassword::kLegacyPasswordKey), QString());
}

void TestLoginDialog::withoutSecretStoreNothingIsRemembered() {
    options()->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    options()->setOption("MzQgUPA2BdMfGlZf", RememberedPassword::kLegacyPasswordKey, RememberedPassword::kGroup);
    // Built with false, this store reports itself as not available.
    auto absent = std::make_shared<InMemoryPasswordStore>(false);
    COvLoginDlg dialog(nullptr, absent);
    // The old option is emptied even though there is no store to move the password to, so it is
    // lost and has to be typed again.
    QCOMPARE(stored(RememberedPassword::kLegacyPasswordKey), QString());
    QCOMPARE(child<QLineEdit>(dialog, "lineEditAccount")->text(), QString("teacher1"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEditPwd")->text(), QString());
    QVERIFY(!child<QCheckBox>(dialog, "checkBox")->isChecked());
    QVERIFY(child<QLabel>(dialog, "labelTips")->text().contains("cannot be remembered"));
    child<QLineEdit>(dialog, "lineEditPwd")->setText("abc123");
    submit(dialog);
    // A log-in must not fall back to the old option when the store is missing.
    QCOMPARE(stored(RememberedPassword::kLegacyPasswordKey), QString());
    QCOMPARE(absent->stored("teacher1"), QString());
}

void TestLoginDialog::silentStoreHoldsNothingUp() {
    options()->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    {
        // What every first dialog of a run starts (the log-in coordinator, fonts, the window) is
        // not what is measured.
        COvLoginDlg warm(nullptr, m_store);
        warm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&warm));
    }
    auto held = std::make_shared<HeldPasswordStore>();
    // Starts after the warm-up and before the dialog under test, so the dialog's constructor is
    // part of what is measured.
    GuiWatchdog watchdog;
    COvLoginDlg dialog(nullptr, held);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Exactly one read is open, which shows that the dialog did ask the store and was usable
    // without its answer.
    QCOMPARE(held->pendingReads(), 1);
    QCOMPARE(child<QLineEdit>(dialog, "lineEditAccount")->text(), QString("teacher1"));
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEditPwd"), "abc");
    QCOMPARE(child<QLineEdit>(dialog, "lineEditPwd")->text(), QString("abc"));
    // Keeps the event loop running a little longer, so that a wait which begins only after the
    // window is up is caught too.
    QTest::qWait(300);
    // Waiting for the store would hold the thread for its answer limit (10 s) or, with this store,
    // for ever. Making and showing the dialog took up to 370 ms of wall clock on two loaded cores,
    // most of it waiting for a core; the watchdog leaves that out, so what remains is the thread's
    // own work and waits.
    QVERIFY2(watchdog.longestGapMs() < 250, qPrintable(watchdog.describe()));
}

void TestLoginDialog::passwordFillsInWhenTheStoreAnswers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("checked");
    QTest::newRow("answered") << QString() << true << "abc123" << true;
    // What the user has typed wins over a late answer. The box stays unticked as well, since the
    // text in the field is not the remembered password.
    QTest::newRow("typed before the answer") << "mine1" << true << "mine1" << false;
    QTest::newRow("no store") << QString() << false << QString() << false;
}

void TestLoginDialog::passwordFillsInWhenTheStoreAnswers() {
    QFETCH(QString, typed);
    QFETCH(bool, available);
    options()->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    auto held = std::make_shared<HeldPasswordStore>();
    COvLoginDlg dialog(nullptr, held);
    auto* password = child<QLineEdit>(dialog, "lineEditPwd");
    QCOMPARE(password->text(), QString());
    if (!typed.isEmpty()) QTest::keyClicks(password, typed);
    // The same password is handed over in every row. In the "no store" row it comes with available
    // = false and must be ignored.
    held->answer(available, "abc123");
    QTEST(password->text(), "password");
    QTEST(child<QCheckBox>(dialog, "checkBox")->isChecked(), "checked");
    // Without a store the box is disabled, not just unticked, and the tip says why.
    QCOMPARE(child<QCheckBox>(dialog, "checkBox")->isEnabled(), available);
    QCOMPARE(child<QLabel>(dialog, "labelTips")->text().contains("cannot be remembered"), !available);
}

void TestLoginDialog::backgroundClickTakesFocusFromFields() {
    COvLoginDlg dialog(nullptr, m_store);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Keyboard focus needs an active window, and activation can take a while, hence the retrying
    // checks below.
    dialog.activateWindow();
    auto* account = child<QLineEdit>(dialog, "lineEditAccount");
    account->setFocus();
    QTRY_VERIFY(account->hasFocus());
    // The point (5, 5) lies in the top left corner, away from both fields.
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(!account->hasFocus());
}

void TestLoginDialog::mistypedPasswordKeepsTheRememberedOne() {
    options()->setOption("teacher1", RememberedPassword::kNameKey, RememberedPassword::kGroup);
    // Put in place before the dialog is built, so the constructor finds it and ticks the box.
    m_store->write("teacher1", "orvaneTeach1");
    COvLoginDlg dialog(nullptr, m_store);
    QVERIFY(child<QCheckBox>(dialog, "checkBox")->isChecked());
    child<QLineEdit>(dialog, "lineEditPwd")->setText("mistyped1");
    submit(dialog);
    // No result is emitted by hand here. The button becoming enabled again is the sign that the
    // server's refusal has come through.
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(dialog, "btnLogin")->isEnabled(), kReplyLimitMs);
    QCOMPARE(child<QLabel>(dialog, "labelTips")->text(), QString("Account or password mistake, please login again"));
    // The box was ticked with a different password in the field, yet the store keeps the old one,
    // because it is written only after a success.
    QCOMPARE(m_store->stored("teacher1"), QString("orvaneTeach1"));
}

void TestLoginDialog::demoTeacherLogsInThroughTheDialog() {
    COvLoginDlg dialog(nullptr, m_store);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    child<QLineEdit>(dialog, "lineEditAccount")->setText("teacher1");
    // Typed, not set, so that the password also has to pass the field's validator.
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEditPwd"), "orvaneTeach1");
    child<QCheckBox>(dialog, "checkBox")->setChecked(true);
    submit(dialog);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kReplyLimitMs);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QCOMPARE(m_store->stored("teacher1"), QString("orvaneTeach1"));
    // The account must reach the sign-on call too, and the session list below shows that the
    // server has this user signed on.
    QCOMPARE(m_server.lastParams("signon/client_sign").value("account").toString(), QString("teacher1"));
    QStringList users;
    for (const QJsonValue& session : m_server.get("/admin/sessions").value("sessions").toArray()) {
        users << session.toObject().value("user_id").toString();
    }
    QVERIFY(users.contains("teacher1"));
}

void TestLoginDialog::refusedSignOnShowsTheTimeOutText() {
    // Set before the submit. The fault hits the sign-on call, so the user sees the time-out text
    // and not the one for a wrong password.
    QVERIFY(m_server.webFault({{"call", "signon/client_sign"}, {"mode", "refuse"}}));
    COvLoginDlg dialog(nullptr, m_store);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    child<QLineEdit>(dialog, "lineEditAccount")->setText("teacher1");
    child<QLineEdit>(dialog, "lineEditPwd")->setText("orvaneTeach1");
    submit(dialog);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(dialog, "labelTips")->text(), QString(COvLoginDlg::kTimeoutText),
                              kReplyLimitMs);
    QVERIFY(child<QPushButton>(dialog, "btnLogin")->isEnabled());
    // The dialog stays open after the failure, ready for another try.
    QCOMPARE(finished.size(), 0);
}

// The tests create widgets, so they need a QApplication; a QCoreApplication would not do.
int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestLoginDialog>(argc, argv); }

#include "tst_logindialog.moc"
