// The update dialog against the local web services: what it shows, the verified download into the
// private package folder, and the hand-over to an installer (a stub that records its arguments).
#include <sys/stat.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <memory>

#include "clienttestmain.h"
#include "common/desktopopener.h"
#include "common/jtcmessagebox.h"
#include "common/moption.h"
#include "common/zvupdatedownloadermanager.h"
#include "jtcupdatedialog.h"
#include "localwebserver.h"
#include "roomlist/updatedialog.h"
#include "roomlist/updateinstaller.h"
#include "roomlisttests.h"
#include "wapper/apiwrapper.h"

namespace {

// Exercises the two update dialogs, the downloader and the start of an installer against a local
// web server. The server's own version record is fetched once and offered anew before each test; a
// test may offer a changed copy, and the dialog opened next works on it. The install tests take a
// dialog through the download, click its install button inside qApp->exec() and judge the outcome
// by the exit code and by the arguments the started program wrote down. Settings, environment
// variables and server faults belong to the whole process, so they are reset around the tests.
const char* const kLatestVer = "client/latest_ver";
const char* const kStoreGet = "upload/get";
// qApp->exec() results of the install runs.
const int kQuit = 0;
// Differs from 0, the code of a plain quit, so the result of exec() tells which way the run ended.
const int kMessageShown = 2;
// No data row expects this value, so a run that neither quits nor shows a message fails its
// comparison instead of hanging.
const int kBoundReached = 99;

// Searches all descendants by object name. A missing child ends the whole test program through
// qFatal, so callers may use the result without a null check.
template <typename T>
T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    if (!found) qFatal("no child %s", name);
    return found;
}

// Gives lower-case hex, the form the record's digest is compared in. An unreadable file gives an
// empty string, which never equals a 64-digit digest.
QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// setOption takes the value first, then key and group. An empty program stands for no configured
// installer.
void setInstaller(const QString& program) {
    MOption::instance()->setOption(program, UpdateInstaller::kKey, UpdateInstaller::kGroup);
}

// The arguments the stub recorded; empty when it did not run.
QStringList recordedArguments(const QString& record) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly)) return QStringList();
    QStringList arguments;
    for (const QByteArray& part : file.readAll().split('\0')) arguments << QString::fromLocal8Bit(part);
    // Each argument ends with a NUL, so splitting leaves an empty part at the end: "a", NUL, "b",
    // NUL gives "a", "b" and "".
    arguments.removeLast();
    return arguments;
}

// While it lives, answers every client message box that shows up (with `button`, else by closing it),
// keeps what it showed and, when `endExec`, ends the running qApp->exec() with kMessageShown.
class MessageCatcher : public QObject {
public:
    // Polls with a timer, which also fires inside the nested event loop of a modal box. `button`
    // is kept as a bare pointer, so the text must outlive the catcher; a string literal does.
    explicit MessageCatcher(bool endExec = true, const char* button = nullptr) {
        connect(&m_poll, &QTimer::timeout, this, [this, endExec, button] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<JtcMessageBox*>(window);
                // A box that was answered may still exist hidden; without this test it would be
                // recorded again at every tick.
                if (!box || !box->isVisible()) continue;
                // The texts are read before the box is answered, because it may be gone
                // afterwards.
                titles << box->findChild<QLabel*>("title")->text();
                texts << box->findChild<QLabel*>("info")->text();
                buttons << QStringList{box->findChild<QToolButton*>("btn_1")->text(),
                                       box->findChild<QToolButton*>("btn_2")->text()};
                button ? box->findChild<QToolButton*>(button)->click() : box->reject();
                if (endExec) qApp->exit(kMessageShown);
            }
        });
        m_poll.start(10);
    }
    // The three lists grow together, so the same index in each belongs to the same box.
    QStringList titles;
    QStringList texts;
    QList<QStringList> buttons;

private:
    QTimer m_poll;
};

}  // namespace

// The record and the stub's paths are set once in initTestCase and only read later. Tests that
// need another record change a copy, so the order of the tests does not matter to them.
class TestUpdateDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogShowsTheLatestRecord_data();
    void dialogShowsTheLatestRecord();
    void doNotRemindBoxWritesOnlyWhenAllowed();
    void downloadIsVerified_data();
    void downloadIsVerified();
    void cancelAbortsASlowDownloadAndAccepts();
    void installHandsOverTheVerifiedPackage_data();
    void installHandsOverTheVerifiedPackage();
    void noInstallerHandsThePackageToTheDesktop_data();
    void noInstallerHandsThePackageToTheDesktop();
    void installerGetsThePathAsOneArgument();
    void installerWaitIsBounded();
    void managerWritesOneFilePerUrl();
    void managerStopsAtAnError();
    void olderDialogShowsTheAnswer_data();
    void olderDialogShowsTheAnswer();
    void olderDialogRetriesAfterABadAnswer();

private:
    // Makes `record` the latest-version record the web API client holds.
    bool offer(const QJsonObject& record);
    // Opens a dialog on the current record, starts the download and waits until it has ended.
    UpdateDialog* downloadedDialog();

    // The server's genuine record, used both as the offer and as the expected size and digest.
    QJsonObject m_record;
    // Holds the installer stub, its record and the files some tests add; QTemporaryDir removes it
    // with the test object.
    QTemporaryDir m_dir;
    QString m_installer;
    // Where the stub writes its arguments; the file exists only after a run.
    QString m_argumentRecord;
};

// If a check in here fails, QtTest skips all the tests, which could not work without the record
// and the stub.
void TestUpdateDialog::initTestCase() {
    logInAs("teacher1");
    MOption::instance()->setOption("orvane_client_5.0.3", "version", "version");
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getUpdateClientList);
    ApiWrapper::instance()->UpdateClient();
    QVERIFY(reply.wait(kReplyLimitMs));
    m_record = ApiWrapper::instance()->UpdateInfo().toObject();
    QCOMPARE(m_record.value("client_ver").toString(), QString("5.1.0"));
    // A SHA-256 digest has 32 bytes, thus 64 hex digits.
    QCOMPARE(m_record.value("sha256").toString().size(), 64);
    // The stub in a folder only this user may change, as the dialog demands of an installer.
    QVERIFY(m_dir.isValid());
    m_installer = m_dir.path() + "/installer";
    QVERIFY(QFile::copy(ZV_INSTALLER_STUB, m_installer));
    // QFile::copy takes over the permissions of the source, so they are set explicitly: all may
    // read and run the stub, only the owner may write it.
    QVERIFY(QFile::setPermissions(m_installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther));
    m_argumentRecord = m_dir.path() + "/arguments";
    // A started installer inherits the environment of the test process and learns from it where to
    // write.
    qputenv("ZV_INSTALLER_RECORD", QFile::encodeName(m_argumentRecord));
}

// Runs before each test and each data row and undoes what an earlier one may have left in the
// settings, the environment and the stub's record.
void TestUpdateDialog::init() {
    QVERIFY(offer(m_record));
    setInstaller(QString());
    // A leftover record would look like a run of the installer in a test that expects none.
    QFile::remove(m_argumentRecord);
    qunsetenv("ZV_INSTALLER_EXIT");
    qunsetenv("ZV_INSTALLER_SLEEP_MS");
}

// Faults with a count stay set until they are used up, so one left by a test that failed early is
// dropped here.
void TestUpdateDialog::cleanup() { server().clearWebFaults(); }

bool TestUpdateDialog::offer(const QJsonObject& record) {
    if (!answerWith(kLatestVer, record)) return false;
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getUpdateClientList);
    ApiWrapper::instance()->UpdateClient();
    // The reply alone is not enough: the client must also hold exactly this record, or the next
    // dialog would be tested on an old one.
    return reply.wait(kReplyLimitMs) && ApiWrapper::instance()->UpdateInfo().toObject() == record;
}

// The caller owns the dialog returned.
UpdateDialog* TestUpdateDialog::downloadedDialog() {
    auto* dialog = new UpdateDialog;
    dialog->show();
    auto* info = child<QLabel>(dialog, "labelDownInfo");
    child<QPushButton>(dialog, "pushButtonUpdate")->click();
    // The label is empty until the download ends or is refused, and any text in it marks the end.
    // After a timeout the dialog is returned all the same, so callers check the label or
    // packageVerified() themselves.
    QTest::qWaitFor([info] { return !info->text().isEmpty(); }, kReplyLimitMs);
    return dialog;
}

void TestUpdateDialog::dialogShowsTheLatestRecord_data() {
    QTest::addColumn<QString>("ownVersion");
    QTest::addColumn<QString>("shown");
    QTest::newRow("after the last _") << "orvane_client_5.0.3"
                                      << "5.0.3";
    QTest::newRow("without _ whole") << "5.0.3"
                                     << "5.0.3";
    // Cutting at the first _ would give "b_4.9" here.
    QTest::newRow("two _") << "a_b_4.9"
                           << "4.9";
}

void TestUpdateDialog::dialogShowsTheLatestRecord() {
    QFETCH(QString, ownVersion);
    QFETCH(QString, shown);
    const QString kept = get_jtc_version();
    // The other version is set only while the dialog is constructed, which is when it reads it. It
    // is put back before the first check, because a failing check leaves the function at once.
    MOption::instance()->setOption(ownVersion, "version", "version");
    UpdateDialog dialog;
    MOption::instance()->setOption(kept, "version", "version");
    dialog.show();
    QCOMPARE(child<QLabel>(&dialog, "labelVersion")->text(), QString("5.1.0"));
    QCOMPARE(child<QTextEdit>(&dialog, "textEdit")->toPlainText(), m_record.value("client_desc").toString());
    QVERIFY(!child<QTextEdit>(&dialog, "textEdit")->isEnabled());
    QCOMPARE(child<QLabel>(&dialog, "labelCurrentVersion")->text(), shown);
    auto* title = child<QLabel>(&dialog, "labelTitle");
    QCOMPARE(title->text(), QString("更新提示"));
    QVERIFY(!dialog.showsNoUpdatePage());
    // Switches to the page for no update; the title must stay as it was.
    dialog.ShowPage();
    QVERIFY(dialog.showsNoUpdatePage());
    QCOMPARE(title->text(), QString("更新提示"));
    // A fresh dialog, since the first one is now on the no-update page.
    UpdateDialog downloading;
    downloading.show();
    child<QPushButton>(&downloading, "pushButtonUpdate")->click();
    QCOMPARE(child<QLabel>(&downloading, "labelTitle")->text(), QString("下载新版本"));
    // Ends the download just started instead of leaving it running when the test returns.
    child<QPushButton>(&downloading, "pushButtonCanncel")->click();
}

void TestUpdateDialog::doNotRemindBoxWritesOnlyWhenAllowed() {
    auto stored = [](const char* key) { return MOption::instance()->option(key, "security").toString(); };
    // A marker neither branch would write, so even storing "0" or an empty text is noticed.
    MOption::instance()->setOption("untouched", "IsCanncelUpdate", "security");
    MOption::instance()->setOption("untouched", "UpdateVersion", "security");
    {
        UpdateDialog dialog;
        dialog.IsRecordCanncel(false);
        dialog.show();
        auto* box = child<QCheckBox>(&dialog, "checkBox");
        QVERIFY(!box->isVisible());
        // The box is hidden and cannot be clicked, so the slot is called directly: it must refuse
        // to write by itself.
        dialog.on_checkBox_clicked(true);
        QCOMPARE(stored("IsCanncelUpdate"), QString("untouched"));
        QCOMPARE(stored("UpdateVersion"), QString("untouched"));
    }
    UpdateDialog dialog;
    dialog.IsRecordCanncel(true);
    dialog.show();
    auto* box = child<QCheckBox>(&dialog, "checkBox");
    QVERIFY(box->isVisible());
    box->click();
    QCOMPARE(stored("IsCanncelUpdate"), QString("1"));
    QCOMPARE(stored("UpdateVersion"), QString("5.1.0"));
    // Unchecking does not remove the entries: it stores "0" and empties the remembered version.
    box->click();
    QCOMPARE(stored("IsCanncelUpdate"), QString("0"));
    QCOMPARE(stored("UpdateVersion"), QString(""));
}

// An empty `member` leaves the record as it is and a null `value` removes the member. `requested`
// tells whether the store is asked at all, `kept` whether the package may be used.
void TestUpdateDialog::downloadIsVerified_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("installer");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("requested");
    QTest::newRow("matching, no installer") << "" << QJsonValue() << false << true << true;
    QTest::newRow("matching, installer") << "" << QJsonValue() << true << true << true;
    // A wrong size or digest can be found only once the package has arrived, so the store is asked
    // and the package dropped afterwards.
    QTest::newRow("wrong size") << "size" << QJsonValue(1.0) << true << false << true;
    QTest::newRow("wrong digest") << "sha256" << QJsonValue(QString(64, 'a')) << true << false << true;
    // Without a digest or a size nothing could be verified, so the download is refused before any
    // request.
    QTest::newRow("no digest") << "sha256" << QJsonValue() << true << false << false;
    QTest::newRow("no size") << "size" << QJsonValue() << true << false << false;
    QTest::newRow("not found") << "client_url" << QJsonValue("missing.pkg") << true << false << true;
    // The path then has no last part that could serve as a file name.
    QTest::newRow("ends in /") << "client_url" << QJsonValue("/") << true << false << false;
    QTest::newRow("names ..") << "client_url" << QJsonValue("/../x.pkg") << true << false << false;
    QTest::newRow("not http") << "client_url" << QJsonValue("ftp://127.0.0.1/x.pkg") << true << false << false;
}

void TestUpdateDialog::downloadIsVerified() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(bool, installer);
    QFETCH(bool, kept);
    QFETCH(bool, requested);
    QJsonObject record = m_record;
    const QString url = m_record.value("client_url").toString();
    if (member == "client_url") {
        const QString text = value.toString();
        // Text with "://" replaces the whole address, text starting with / is appended as it is,
        // and other text follows a hyphen: "missing.pkg" gives the genuine address plus
        // "-missing.pkg", which the store does not have.
        record[member] = text.contains("://") ? text : text.startsWith('/') ? url + text : url + "-" + text;
    } else if (!member.isEmpty() && value.isNull()) {
        record.remove(member);
    } else if (!member.isEmpty()) {
        record[member] = value;
    }
    QVERIFY(offer(record));
    if (installer) setInstaller(m_installer);
    const int downloads = server().journalCount(kStoreGet);

    std::unique_ptr<UpdateDialog> dialog(downloadedDialog());
    auto* mount = child<QPushButton>(dialog.get(), "pushButtonMount");
    const QString shown = child<QLabel>(dialog.get(), "labelDownInfo")->text();
    QVERIFY(!shown.isEmpty());
    // The journal counts over all tests, so the difference shows whether this download reached the
    // store.
    QCOMPARE(server().journalCount(kStoreGet), downloads + (requested ? 1 : 0));
    QCOMPARE(dialog->packageVerified(), kept);
    // Without an installer the desktop's opener takes the package: "安装" is offered all the same.
    QCOMPARE(mount->isEnabled(), kept);
    const QString path = dialog->packagePath();
    if (!kept) {
        // A refusal before the request may leave no path at all; after a rejected download the
        // path may remain, but not the file.
        QVERIFY2(path.isEmpty() || !QFileInfo::exists(path), qPrintable(path));
        return;
    }
    const qint64 size = qint64(m_record.value("size").toDouble());
    // The bar counts bytes, so at the end its value is the package size.
    QCOMPARE(child<QProgressBar>(dialog.get(), "progressBar")->value(), int(size));
    QVERIFY(shown.contains(path));
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(sha256Of(path), m_record.value("sha256").toString());
    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits: the folder is
    // open to its owner alone.
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    QVERIFY(!path.startsWith(QDir::tempPath() + "/"));
}

void TestUpdateDialog::cancelAbortsASlowDownloadAndAccepts() {
    // The store holds its answer back for a second, so the cancel below surely falls into a
    // running download.
    QVERIFY(server().webFault(QJsonObject{{"call", kStoreGet}, {"mode", "delay"}, {"delay_ms", 1000}, {"count", 1}}));
    UpdateDialog dialog;
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    child<QPushButton>(&dialog, "pushButtonUpdate")->click();
    // The path is fixed as soon as the download starts, before any data has come.
    QVERIFY(!dialog.packagePath().isEmpty());
    child<QPushButton>(&dialog, "pushButtonCanncel")->click();
    QCOMPARE(finished.size(), 1);
    // Cancelling a running download still closes the dialog as accepted, which a caller that looks
    // at the result has to know.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The aborted download reports nothing on the page, the package is never marked usable and what
    // was written so far stays in the private folder.
    QTest::qWait(50);
    // Checked after a short wait, so that late events of the aborted request would have had their
    // effect.
    QVERIFY(!dialog.packageVerified());
    QVERIFY(child<QLabel>(&dialog, "labelDownInfo")->text().isEmpty());
    QVERIFY(QFileInfo::exists(dialog.packagePath()));
    QVERIFY(!child<QPushButton>(&dialog, "pushButtonMount")->isEnabled());
}

// `started` is separate from `outcome` because a message has two causes: the installer ran and
// failed, as with exit 3, or it was refused and never ran.
void TestUpdateDialog::installHandsOverTheVerifiedPackage_data() {
    QTest::addColumn<QString>("installer");
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("started");
    QTest::newRow("exit 0 quits") << "stub" << QByteArray("0") << kQuit << true;
    QTest::newRow("exit 3 stays") << "stub" << QByteArray("3") << kMessageShown << true;
    // A bare name must not be looked up in the current folder or the search path; the installer
    // has to be given by its full path.
    QTest::newRow("relative") << "installer" << QByteArray("0") << kMessageShown << false;
    QTest::newRow("missing") << "missing" << QByteArray("0") << kMessageShown << false;
    QTest::newRow("group-writable") << "group-writable" << QByteArray("0") << kMessageShown << false;
    // The installer's own mode is fine here, but whoever may write to its folder may replace the
    // file in it.
    QTest::newRow("folder group-writable") << "open-folder" << QByteArray("0") << kMessageShown << false;
}

void TestUpdateDialog::installHandsOverTheVerifiedPackage() {
    QFETCH(QString, installer);
    QFETCH(QByteArray, exitCode);
    QFETCH(int, outcome);
    QFETCH(bool, started);
    QTemporaryDir other;
    QString program = m_installer;
    if (installer == "installer") program = "installer";
    if (installer == "missing") program = m_dir.path() + "/missing";
    if (installer == "group-writable" || installer == "open-folder") {
        // The copy lives in a folder of its own, so the modes set here do not touch the stub the
        // other rows use.
        program = other.path() + "/installer";
        QVERIFY(QFile::copy(m_installer, program));
        const bool openFolder = installer == "open-folder";
        // Each row breaks one rule only: with open-folder the file is 0755 in a folder of 0775,
        // otherwise the file is 0775 in a folder of 0700.
        QCOMPARE(::chmod(QFile::encodeName(program).constData(), openFolder ? 0755 : 0775), 0);
        QCOMPARE(::chmod(QFile::encodeName(other.path()).constData(), openFolder ? 0775 : 0700), 0);
    }
    setInstaller(program);
    qputenv("ZV_INSTALLER_EXIT", exitCode);
    std::unique_ptr<UpdateDialog> dialog(downloadedDialog());
    QVERIFY(dialog->packageVerified());
    auto* mount = child<QPushButton>(dialog.get(), "pushButtonMount");
    QVERIFY(mount->isEnabled());

    // The catcher and the time limit have to be in place before exec() starts, because nothing
    // after that call runs until the loop has ended.
    MessageCatcher messages;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { qApp->exit(kBoundReached); });
    bound.start(kReplyLimitMs);
    // The click is queued so that it happens inside exec(); a quit requested before the loop runs
    // would be lost.
    QTimer::singleShot(0, mount, &QPushButton::click);
    QCOMPARE(qApp->exec(), outcome);
    // One argument, the package path, if the installer ran, and nothing if it was refused.
    QCOMPARE(recordedArguments(m_argumentRecord), started ? QStringList{dialog->packagePath()} : QStringList());
    if (outcome == kQuit) return;
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(!messages.texts.first().isEmpty());
    QVERIFY(dialog->isVisible());
    // After a failure the package stays verified, and the user may try again.
    QVERIFY(mount->isEnabled());
}

void TestUpdateDialog::noInstallerHandsThePackageToTheDesktop_data() {
    QTest::addColumn<bool>("installer");
    QTest::addColumn<int>("openerExit");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("opened");
    QTest::newRow("opener takes it: quits") << false << 0 << kQuit << true;
    QTest::newRow("opener fails: message, stays") << false << 3 << kMessageShown << true;
    // With an installer configured the opener must not run at all, although it is set up in this
    // row too.
    QTest::newRow("configured installer wins") << true << 0 << kQuit << false;
}

// The desktop's opener is a stand-in named in the settings: it gets the verified package as its one
// argument; when it fails the user is told where the package lies and may try again.
void TestUpdateDialog::noInstallerHandsThePackageToTheDesktop() {
    QFETCH(bool, installer);
    QFETCH(int, openerExit);
    QFETCH(int, outcome);
    QFETCH(bool, opened);
    const QString openerRecord = m_dir.path() + "/opener-arguments";
    // The file from the previous row would otherwise pass for a run of the opener in this one.
    QFile::remove(openerRecord);
    const QString opener = m_dir.path() + "/opener";
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The script writes each argument on a line of its own, so a path split in two would give two
    // lines and fail the comparison. Its exit code decides whether the hand-over counts as taken.
    script.write(
        QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(openerRecord).arg(openerExit).toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    MOption::instance()->setOption(opener, DesktopOpener::kKey, DesktopOpener::kGroup);
    setInstaller(installer ? m_installer : QString());
    std::unique_ptr<UpdateDialog> dialog(downloadedDialog());
    QVERIFY(dialog->packageVerified());
    auto* mount = child<QPushButton>(dialog.get(), "pushButtonMount");
    QVERIFY(mount->isEnabled());
    // A message left open by an earlier row would be taken for this row's by the watcher below.
    if (HandOffMessage::current()) HandOffMessage::current()->close();

    QTimer watch;
    // Polls for the message, since it comes up while exec() is running and the test has to end the
    // loop itself.
    connect(&watch, &QTimer::timeout, [] {
        if (HandOffMessage::current() && HandOffMessage::current()->isVisible()) qApp->exit(kMessageShown);
    });
    watch.start(10);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { qApp->exit(kBoundReached); });
    bound.start(kReplyLimitMs);
    QTimer::singleShot(0, mount, &QPushButton::click);
    const int result = qApp->exec();
    // Reset before the first comparison, because a failing one returns at once and would leave the
    // opener set for later tests.
    MOption::instance()->setOption(QString(), DesktopOpener::kKey, DesktopOpener::kGroup);
    QCOMPARE(result, outcome);
    QFile recorded(openerRecord);
    // An opener that never ran has left no file, which reads as an empty text here.
    QCOMPARE(recorded.open(QIODevice::ReadOnly) ? QString::fromUtf8(recorded.readAll()) : QString(),
             opened ? dialog->packagePath() + "\n" : QString());
    QCOMPARE(recordedArguments(m_argumentRecord), installer ? QStringList{dialog->packagePath()} : QStringList());
    if (outcome == kQuit) return;
    QCOMPARE(HandOffMessage::current()->target(), dialog->packagePath());
    HandOffMessage::current()->close();
    // The button may come back only after the message has closed, so the event loop runs on until
    // then.
    QVERIFY(QTest::qWaitFor([mount] { return mount->isEnabled(); }, kReplyLimitMs));
}

void TestUpdateDialog::installerGetsThePathAsOneArgument() {
    // Names a shell would split or run: nothing they name may come to exist.
    const QString folder = m_dir.path() + "/odd names";
    QVERIFY(QDir().mkpath(folder));
    // A shell would split this name at the blank and the semicolons and run the two substitutions;
    // passed as a plain argument it is only a name.
    const QString package = folder + "/a b;touch created;$(touch created)`touch created`.pkg";
    QFile file(package);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    UpdateInstaller installer;
    QSignalSpy finished(&installer, &UpdateInstaller::finished);
    QVERIFY(installer.start(m_installer, package));
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.first().first().toBool(), true);
    // Compared as a list, so the whole path must have arrived as one argument.
    QCOMPARE(recordedArguments(m_argumentRecord), QStringList{package});
    // A relative "touch created" would leave its file in the working directory of the process, so
    // the likely ones are searched.
    for (const QString& where : {QDir::currentPath(), folder, m_dir.path()}) {
        QVERIFY2(!QFileInfo::exists(where + "/created"), qPrintable(where));
    }
}

void TestUpdateDialog::installerWaitIsBounded() {
    // The stub sleeps 20 seconds while the installer waits 200 ms. A result in under 10 seconds
    // can therefore only come from the limit, not from the stub ending.
    qputenv("ZV_INSTALLER_SLEEP_MS", "20000");
    UpdateInstaller installer(UpdateInstaller::Timings{200}, nullptr);
    QSignalSpy finished(&installer, &UpdateInstaller::finished);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(installer.start(m_installer, "/nonexistent"));
    QVERIFY(finished.wait(kReplyLimitMs));
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    // Running out of time counts as a failure with a text for the user, and the object no longer
    // reports itself as running.
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!finished.first().at(1).toString().isEmpty());
    QVERIFY(!installer.isRunning());
}

void TestUpdateDialog::managerWritesOneFilePerUrl() {
    QTemporaryDir dir;
    const QString url = m_record.value("client_url").toString();
    ZvUpdateDownloaderManager manager;
    QSignalSpy finished(&manager, &ZvUpdateDownloaderManager::finished);
    QSignalSpy all(&manager, &ZvUpdateDownloaderManager::allFinished);
    // The same address twice: the second download must get a file name of its own instead of
    // overwriting the first.
    manager.addTasks({url, url});
    manager.start(dir.path());
    QVERIFY(all.wait(kReplyLimitMs));
    // Leaves time for a second allFinished, which would be wrong, to show up.
    QTest::qWait(20);
    QCOMPARE(all.size(), 1);
    QCOMPARE(finished.size(), 2);
    for (const QList<QVariant>& one : finished) {
        // Argument 0 is the address and argument 2 the error text, empty on success.
        QCOMPARE(one.at(0).toString(), url);
        QCOMPARE(one.at(2).toString(), QString());
    }
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    // Both files must be complete, so each is compared with the digest of the genuine package.
    for (const QString& name : files) QCOMPARE(sha256Of(dir.path() + "/" + name), m_record.value("sha256").toString());
    QVERIFY(manager.queue().isEmpty());
}

void TestUpdateDialog::managerStopsAtAnError() {
    QTemporaryDir dir;
    const QString url = m_record.value("client_url").toString();
    const QString missing = url + "-missing.pkg";
    ZvUpdateDownloaderManager manager;
    QSignalSpy finished(&manager, &ZvUpdateDownloaderManager::finished);
    QSignalSpy all(&manager, &ZvUpdateDownloaderManager::allFinished);
    // The bad address stands between two good ones, so the test sees both that the first is done
    // and that the last is not begun.
    manager.addTasks({url, missing, url});
    manager.start(dir.path());
    // Two results are expected: the success of the first address and the failure of the second.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kReplyLimitMs);
    // Gives a wrongly started third download time to report before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).at(0).toString(), missing);
    QVERIFY(!finished.at(1).at(2).toString().isEmpty());
    QCOMPARE(all.size(), 0);
    // The failed address stays at the head of the queue with the untouched one behind it; only the
    // finished one has left.
    QCOMPARE(manager.queue(), QStringList({missing, url}));
}

// Files under "add" or under "del" are each enough for the update page; without either the
// no-update page shows, even if the answer has an address.
void TestUpdateDialog::olderDialogShowsTheAnswer_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("page");
    QTest::newRow("files named") << QJsonObject{{"desc", "Faster start"}, {"add", QJsonObject{{"a.dll", "x"}}}}
                                 << "page_2";
    QTest::newRow("files removed") << QJsonObject{{"desc", "Faster start"}, {"del", QJsonObject{{"b.dll", "y"}}}}
                                   << "page_2";
    QTest::newRow("no files") << QJsonObject{{"desc", "Nothing new"}, {"url", "http://127.0.0.1/p.pkg"}} << "page_3";
}

void TestUpdateDialog::olderDialogShowsTheAnswer() {
    QFETCH(QJsonObject, data);
    QFETCH(QString, page);
    QVERIFY(answerWith("ver/upgrade", data));
    JtcUpdateDialog dialog;
    dialog.show();
    auto* pages = child<QStackedWidget>(&dialog, "stackedWidget");
    // Checked before the event loop has run, so this is the page shown while the answer is still
    // on its way.
    QCOMPARE(pages->currentWidget()->objectName(), QString("page_4"));
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentWidget()->objectName(), page, kReplyLimitMs);
    const QString desc = data.value("desc").toString();
    if (page == "page_2") {
        QCOMPARE(child<QLabel>(&dialog, "label_2")->text(), desc);
    } else {
        // The no-update page has a label of its own and adds the client's own version to the
        // description.
        QCOMPARE(child<QLabel>(&dialog, "labelNoUpdateInfo")->text(), desc + "  当前版本号: " + get_jtc_version());
    }
    // "立即更新" starts nothing and leaves the dialog open.
    child<QPushButton>(&dialog, "pushButtonNow")->click();
    QVERIFY(dialog.isVisible());
}

void TestUpdateDialog::olderDialogRetriesAfterABadAnswer() {
    QTranslator translator;
    // The box texts are compared in their translated form, so the translation has to be installed
    // before the dialog and its message box come up.
    QVERIFY(translator.load(":/translations/ovclient"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Only the first answer is unreadable; the retry gets the real one.
    QVERIFY(server().webFault(QJsonObject{{"call", "ver/upgrade"}, {"mode", "notjson"}, {"count", 1}}));
    const int asked = server().journalCount("ver/upgrade");
    // No qApp->exec() runs here, so the catcher must not end one; it just presses the first
    // button, which is the retry.
    MessageCatcher messages(false, "btn_1");
    JtcUpdateDialog dialog;
    dialog.show();
    auto* pages = child<QStackedWidget>(&dialog, "stackedWidget");
    // The retry's real answer names no files: the no-update page.
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentWidget()->objectName(), QString("page_3"), kReplyLimitMs);
    // The caught texts are plain copies and stay translated, so the translator can go before they
    // are compared.
    QCoreApplication::removeTranslator(&translator);
    // A single title means that the box came up once and not again after the retry.
    QCOMPARE(messages.titles, QStringList{"温馨提示"});
    QCOMPARE(messages.buttons, QList<QStringList>{QStringList({"重试", "取消"})});
    // Two requests: the one that got the bad answer and one retry.
    QCOMPARE(server().journalCount("ver/upgrade"), asked + 2);
}

int runUpdateDialogTests(int argc, char** argv) {
    TestUpdateDialog tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_updatedialog.moc"
