// The in-room courseware dialog and its file items against the local web and document services, with
// teacher1 signed on through the process-wide web API client; modal boxes are answered from timers of
// their own loops and the journal shows what reached the server.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QtTest>

#include "../../widgets/demoschoolsession.h"
#include "Sdk/v3/entity/api/conversionstatus.h"
#include "clienttestmain.h"
#include "common/filepicker.h"
#include "common/jtcmessagebox.h"
#include "common/messagetip.h"
#include "common/pathsettings.h"
#include "doctestsupport.h"
#include "modalwait.h"
#include "room/ppt/coursefiledialog.h"
#include "room/ppt/covertmodedialog.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/fileitemprogress.h"
#include "room/ppt/filelistwidget.h"
#include "room/ppt/flowwidget.h"
#include "room/ppt/flowwidgetitem.h"
#include "wapper/apiwrapperprivate.h"

using namespace doctest;

namespace {

// teacher1's lesson whose class has one shared file ("Triangles", a text file).
const char kSharedClass[] = "1004";

DocumentManager* documents() { return DocumentManager::instance(); }

// Records as the web API delivers them, handed to the list as a fetch would.
void setRecords(const QVariantList& records) { documents()->privatePart()->onGetDocList(QString(), records); }

QVariantMap record(const QString& name, const QString& ext, int changeStatus = zuva::conversion::kConverted,
                   const QString& h5 = QString()) {
    return {{"courseware_name", name},
            {"courseware_url", QString("http://127.0.0.1:9/files/%1.%2").arg(name, ext)},
            {"change_status", changeStatus},
            {"change_url", h5.isEmpty() ? QStringList() : QStringList{h5}},
            {"courseware_id", 1}};
}

QVariantList records(int count) {
    QVariantList list;
    for (int i = 0; i < count; ++i) list << record(QString("doc%1").arg(i), "pdf");
    return list;
}

// The two replies a classroom-mode dialog's first list brings (documents, then the class's shared
// files); either one changes the list, so a test waits for both before it sets its own records.
struct SelectReplies {
    QSignalSpy docs{ApiWrapper::instance(), &ApiWrapper::documentListReady};
    QSignalSpy shared{ApiWrapper::instance(), &ApiWrapper::getFileShareList};
    bool arrived() const { return !docs.isEmpty() && !shared.isEmpty(); }
};

template <class T>
T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    if (!found) qWarning() << "no child" << name;
    return found;
}

void hover(QWidget* widget, bool in) {
    QEvent event(in ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// Folder URLs the desktop was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler("file", this, "openUrl"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl& url) { urls << url; }
};

// Answers a conversion-mode question that comes while `context` lives: 1 OK with the animated choice,
// 0 OK with the plain one, -1 closes it. `asked` tells whether one came.
void answerMode(QObject* context, int answer, bool* asked) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, asked] {
        auto* question = qobject_cast<CovertModeDialog*>(QApplication::activeModalWidget());
        if (!question) return;
        poll->deleteLater();
        *asked = true;
        if (answer < 0) {
            question->findChild<QPushButton*>("CancelButton")->click();
            return;
        }
        question->findChild<QPushButton*>(answer == 1 ? "pushButtonAnimation" : "pushButtonNormal")->click();
        question->findChild<QPushButton*>("ConfirmButton")->click();
    });
    poll->start(10);
}

}  // namespace

class TestCourseFileDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void classroomGridFollowsTheList();
    void pollingSearchAndKeys();
    void pollingRealtime();
    void uploadLimit_data();
    void uploadLimit();
    void uploadReachesTheStoreAndConverts();
    void presentationQuestionAfterItsUpload();
    void openAsksForPresentationsWithoutWebVersion_data();
    void openAsksForPresentationsWithoutWebVersion();
    void openBeforeTheConversionIsListed_data();
    void openBeforeTheConversionIsListed();
    void openRightAfterTheUploadOpensOnceConverted();
    void shareAndDeleteReachTheServer();
    void shareListModeDownloadsAndOpensTheFolder();
    void shareListPathStaysInTheCourseFolder();
    void itemNameLines_data();
    void itemNameLines();
    void itemOverlayTables();

private:
    LocalWebServer m_server;
    QTemporaryDir m_dir;
    bool m_classroom = true;
};

void TestCourseFileDialog::initTestCase() {
    const QString error = startAndSignOn(m_server, "teacher1", "orvaneTeach1");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    configureDocuments(m_server.apiUrl());
    QVERIFY(DocumentManager::configure(shortPolls()));
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", "room69"}, {"oct_id", kSharedClass}},
                                                                 false);
    PathSettings().setCourseDir(m_dir.filePath("course"));
    CourseFileDialog::setClassroomProbe([this] { return m_classroom; });
}

void TestCourseFileDialog::init() { m_classroom = true; }

void TestCourseFileDialog::cleanup() {
    m_server.clearWebFaults();
    FilePicker::setAnswerer(FilePicker::Answerer());
}

void TestCourseFileDialog::classroomGridFollowsTheList() {
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false);
    auto* grid = child<FlowWidget>(&dialog, "listWidget");
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    QCOMPARE(dialog.items().size(), documents()->listSize());
    QCOMPARE(dialog.items().first()->size(), QSize(140, 170));
    QCOMPARE(grid->cellAt(0)->size(), QSize(140, 170));
    QVERIFY(child<QPushButton>(&dialog, "pushButtonOpen")->isEnabled());
    QVERIFY(child<QCheckBox>(&dialog, "checkBox")->isHidden());

    setRecords(records(5));
    QCOMPARE(dialog.items().size(), 5);
    const QList<FileListWidget*> five = dialog.items();
    QPointer<FileListWidget> fourth = five.at(3);
    QPointer<FileListWidget> fifth = five.at(4);
    setRecords(records(3));
    QCOMPARE(dialog.items(), five.mid(0, 3));
    QVERIFY(!fourth && !fifth);
    QCOMPARE(grid->widgetCount(), 3);
    QCOMPARE(dialog.items().at(2)->name(), QString("doc2"));

    // Growth: items made while no classroom is open do not open documents.
    QVariantList grown = records(3);
    grown << record("web1", "pptx", 6, m_server.apiUrl() + "/h5/a")
          << record("web2", "pptx", 6, m_server.apiUrl() + "/h5/b");
    m_classroom = false;
    setRecords(grown);
    QCOMPARE(dialog.items().size(), 5);
    QSignalSpy added(documents(), &DocumentManager::docAdded);
    QTest::mouseDClick(dialog.items().at(3), Qt::LeftButton);
    QCOMPARE(added.size(), 0);
    m_classroom = true;
    setRecords(records(3) + QVariantList{record("web2", "pptx", 6, m_server.apiUrl() + "/h5/b")});
    setRecords(grown);
    QTest::mouseDClick(dialog.items().at(4), Qt::LeftButton);
    QCOMPARE(added.size(), 1);
}

void TestCourseFileDialog::pollingSearchAndKeys() {
    CourseFileDialog::Timings timings;
    timings.coverStatePollMs = 50;
    // The list the dialog asks for as it is built must not replace the records set below.
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false, timings);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setShown(true);
    setRecords(records(2));
    QVERIFY(dialog.isPolling());
    const int before = m_server.journalCount("zuva_courseware/lists");
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("zuva_courseware/lists") >= before + 2, kReplyLimitMs);
    QCOMPARE(m_server.lastParams("zuva_courseware/lists").value("count").toString(), QString("30"));
    emit documents()->stopTimerReady();
    QVERIFY(!dialog.isPolling());

    // Escape does not close; Return searches and stops the polling.
    dialog.startCoverStateTimer();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    auto* box = child<QLineEdit>(&dialog, "lineEdit");
    box->setFocus();
    box->setText("Geometry");
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!dialog.isPolling());
    // A poll sent just before Return may still be answered first.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.lastParams("zuva_courseware/lists").value("courseware_name").toString(),
                              QString("Geometry"), kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!replies.isEmpty(), kReplyLimitMs);
    QVERIFY(!dialog.isPolling());  // a search result does not poll

    // An empty search shows the whole list without starting the polling by itself.
    box->clear();
    const int lists = m_server.journalCount("zuva_courseware/lists");
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!dialog.isPolling());
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("zuva_courseware/lists"), lists + 1, kReplyLimitMs);
    QVERIFY(m_server.lastParams("zuva_courseware/lists").value("courseware_name").toString().isEmpty());
    QVERIFY(dialog.isVisible());

    // Cancel closes and clears the shown flag; a list change then starts nothing.
    QSignalSpy closing(&dialog, &CourseFileDialog::beAboutToClose);
    child<QPushButton>(&dialog, "pushButtonCancel")->click();
    QCOMPARE(closing.size(), 1);
    QVERIFY(!dialog.isVisible() && !dialog.isShown());
    setRecords(records(2));
    QVERIFY(!dialog.isPolling());
}

void TestCourseFileDialog::pollingRealtime() {
    // The list the dialog asks for as it is built is not a poll.
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    dialog.setShown(true);
    const int before = m_server.journalCount("zuva_courseware/lists");
    QElapsedTimer clock;
    clock.start();
    dialog.startCoverStateTimer();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("zuva_courseware/lists") > before, kReplyLimitMs);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= CourseFileDialog::Timings::kCoverStatePollMs * 9 / 10,
             qPrintable(QString::number(clock.elapsed())));
    dialog.onRejectClose();
}

void TestCourseFileDialog::uploadLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("question");
    QTest::newRow("one byte more") << qint64(31457281) << "JtcMessageBox";
}

void TestCourseFileDialog::uploadLimit() {
    QFETCH(qint64, size);
    QFETCH(QString, question);
    CourseFileDialog dialog(nullptr, false);
    QFile file(m_dir.filePath("limit.pptx"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    FilePicker::Request asked;
    FilePicker::setAnswerer([&](const FilePicker::Request& request) {
        asked = request;
        return file.fileName();
    });
    QString shown;
    QStringList texts;
    whenModalShown([&](QWidget* modal) {
        shown = modal->metaObject()->className();
        for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
        qobject_cast<QDialog*>(modal)->reject();
    });
    const int puts = m_server.journalCount("upload/put");
    child<QPushButton>(&dialog, "pushButton_upload")->click();
    QCOMPARE(shown, question);
    QCOMPARE(asked.caption, QString::fromUtf8("请选择小于30M的课件"));
    QVERIFY(asked.filter.contains("*.pptx") && asked.filter.contains("*.tiff"));
    if (question == "JtcMessageBox") {
        QVERIFY2(texts.contains(QString::fromUtf8("提示")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QString::fromUtf8("请选择小于30M的课件")), qPrintable(texts.join('|')));
    }
    // Refused or the question closed: nothing is uploaded and the controls stay.
    QVERIFY(child<QPushButton>(&dialog, "pushButton_upload")->isEnabled());
    QCOMPARE(m_server.journalCount("upload/put"), puts);
    file.remove();
}

void TestCourseFileDialog::uploadReachesTheStoreAndConverts() {
    const QString folder = m_dir.filePath("fixtures");
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(QProcess::execute("/usr/bin/python3", {ORVANE_DOCS_FIXTURE_SCRIPT, folder}), 0);
    CourseFileDialog::Timings timings;
    timings.coverStatePollMs = 200;
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false, timings);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    // As the classroom shows it: polling, shown.
    dialog.startCoverStateTimer();
    dialog.setShown(true);
    const QString path = QDir(folder).filePath("paper.pdf");
    FilePicker::setAnswerer([path](const FilePicker::Request&) { return path; });
    auto* upload = child<QPushButton>(&dialog, "pushButton_upload");
    QSignalSpy states(documents(), &DocumentManager::stateChanged);
    upload->click();
    for (const char* name : {"pushButton_upload", "pushButton", "lineEdit"})
        QVERIFY2(!child<QWidget>(&dialog, name)->isEnabled(), name);
    QVERIFY(upload->styleSheet().contains("#dfdfdf"));
    QCOMPARE(dialog.items().first()->name(), QString("paper"));
    // Stored, added to the library: the list change after it gives the controls back.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.lastParams("zuva_courseware/add").value("courseware_name").toString(),
                              QString("paper"), kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(upload->isEnabled(), kReplyLimitMs);
    QVERIFY(!upload->styleSheet().contains("#dfdfdf"));
    QVERIFY(m_server.journalCount("upload/put") > 0);
    QCOMPARE(m_server.lastParams("zuva_courseware/add").value("courseware_name").toString(), QString("paper"));
    bool sawProgress = false;
    for (const QList<QVariant>& args : states) sawProgress |= args.at(1).toInt() == 2;
    QVERIFY(sawProgress);
    // The server converts it; the polling list brings its status and the item's picture follows.
    QVERIFY(dialog.isPolling());
    QTRY_VERIFY_WITH_TIMEOUT(documents()->getStatusId(0) == 6 || documents()->getStatusId(0) == 7, kReplyLimitMs);
    QCOMPARE(documents()->docTitle(0), QString("paper"));
    QCOMPARE(documents()->getStatusId(0), 6);
    QVERIFY(dialog.items().first()->progress()->isHidden());
    dialog.onRejectClose();
}

void TestCourseFileDialog::presentationQuestionAfterItsUpload() {
    const QString folder = m_dir.filePath("fixtures");
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(QProcess::execute("/usr/bin/python3", {ORVANE_DOCS_FIXTURE_SCRIPT, folder}), 0);
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    const QString path = QDir(folder).filePath("deck.pptx");
    FilePicker::setAnswerer([path](const FilePicker::Request&) { return path; });
    // The question comes once the file is in the store, and its answer is kept with the record.
    int stateWhenAsked = -1;
    int putsWhenAsked = -1;
    bool asked = false;
    const int puts = m_server.journalCount("upload/put");
    whenModalShown(
        [&](QWidget* modal) {
            auto* question = qobject_cast<CovertModeDialog*>(modal);
            QVERIFY(question);
            stateWhenAsked = documents()->getState(0);
            putsWhenAsked = m_server.journalCount("upload/put");
            asked = true;
            question->findChild<QPushButton*>("pushButtonAnimation")->click();
            question->findChild<QPushButton*>("ConfirmButton")->click();
        },
        kReplyLimitMs);
    child<QPushButton>(&dialog, "pushButton_upload")->click();
    QVERIFY(!asked);
    QCOMPARE(documents()->localPath(0), path);
    QTRY_VERIFY_WITH_TIMEOUT(asked, kReplyLimitMs);
    QVERIFY2(stateWhenAsked >= 3, qPrintable(QString::number(stateWhenAsked)));
    QVERIFY(putsWhenAsked > puts);
    QTRY_VERIFY_WITH_TIMEOUT(documents()->animation(0), kReplyLimitMs);
}

void TestCourseFileDialog::openAsksForPresentationsWithoutWebVersion_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("web");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("animated");  // -1: not opened
    QTest::newRow("ppt, animated") << "pptx" << false << 1 << true << 1;
    QTest::newRow("ppt, plain") << "pptx" << false << 0 << true << 0;
    QTest::newRow("ppt, closed") << "pptx" << false << -1 << true << -1;
    QTest::newRow("ppt with web version") << "pptx" << true << 1 << false << 0;
    QTest::newRow("pdf") << "pdf" << false << 1 << false << 0;
}

void TestCourseFileDialog::openAsksForPresentationsWithoutWebVersion() {
    QFETCH(QString, ext);
    QFETCH(bool, web);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(int, animated);
    // The list the dialog asks for as it is built must not replace the records set below.
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    setRecords({record("first", ext, 6, web ? m_server.apiUrl() + "/h5/x" : QString())});
    dialog.setShown(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    bool wasAsked = false;
    answerMode(&dialog, answer, &wasAsked);
    QSignalSpy opened(documents(), &DocumentManager::docOpened);
    QTest::mouseClick(dialog.items().first(), Qt::LeftButton);
    child<QPushButton>(&dialog, "pushButtonOpen")->click();
    QCOMPARE(wasAsked, asked);
    const QString cmd = documents()->privatePart()->value(0, "_DMP_cmd").toString();
    if (animated < 0) {
        QVERIFY(cmd != "open");
        return;
    }
    QCOMPARE(cmd, QString("open"));
    QCOMPARE(documents()->privatePart()->value(0, "_DMP_animation").toBool(), animated == 1);
    // A document with a web version opens at once, and its opening closes the dialog.
    if (web) {
        QCOMPARE(opened.size(), 1);
        QVERIFY(!dialog.isVisible() && !dialog.isShown());
    }
}

// "打开" on a document whose conversion the list does not name yet: the dialog says it waits, and
// the open follows the listing that names the converted page; a failed conversion, the wait running
// out and the dialog closed each end the wait, the first two with a notice, and nothing opens later.
void TestCourseFileDialog::openBeforeTheConversionIsListed_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("nextStatus");  // the conversion status the next listing brings
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("notice");  // shown last; empty: none left up
    QTest::newRow("converted") << "list" << zuva::conversion::kConverted << true << "";
    QTest::newRow("conversion failed") << "list" << zuva::conversion::kConversionFailed << false
                                       << "The courseware could not be converted and cannot be opened.";
    QTest::newRow("wait runs out") << "wait" << zuva::conversion::kConverted << false
                                   << "The courseware is not ready yet. Please try again later.";
    QTest::newRow("dialog closed") << "cancel" << zuva::conversion::kConverted << false << "";
}

void TestCourseFileDialog::openBeforeTheConversionIsListed() {
    QFETCH(QString, then);
    QFETCH(int, nextStatus);
    QFETCH(bool, opens);
    QFETCH(QString, notice);
    CourseFileDialog::Timings timings;
    timings.openWaitMs = then == "wait" ? 100 : 60000;
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false, timings);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    const QString h5 = m_server.apiUrl() + "/h5/waited";
    setRecords({record("waited", "pdf", zuva::conversion::kConverting)});
    dialog.setShown(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy added(documents(), &DocumentManager::docAdded);
    QSignalSpy opened(documents(), &DocumentManager::docOpened);
    QTest::mouseClick(dialog.items().first(), Qt::LeftButton);
    child<QPushButton>(&dialog, "pushButtonOpen")->click();
    QVERIFY(opened.isEmpty());
    QVERIFY(dialog.notice()->isVisible());
    QCOMPARE(dialog.notice()->tipText(),
             QString("The courseware is still being converted. It opens as soon as it is ready."));

    if (then == "wait") QTRY_COMPARE_WITH_TIMEOUT(dialog.notice()->tipText(), notice, kReplyLimitMs);
    if (then == "cancel") child<QPushButton>(&dialog, "pushButtonCancel")->click();
    // The next listing: the record the server has now (a fetch replaces every record).
    setRecords({record("waited", "pdf", nextStatus, nextStatus == zuva::conversion::kConverted ? h5 : QString())});
    QCOMPARE(opened.size(), opens ? 1 : 0);
    QCOMPARE(added.size(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(added.at(0).at(0).toString(), documents()->docUrl(0));
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(dialog.notice()->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty()) QCOMPARE(dialog.notice()->tipText(), notice);
    // Nothing waits any more: a later listing opens nothing.
    setRecords({record("waited", "pdf", zuva::conversion::kConverted, h5)});
    QCOMPARE(opened.size(), opens ? 1 : 0);
    dialog.onRejectClose();
}

// The teacher uploads a file and presses "打开" at once, before the store even has it: it opens as
// soon as the polled list names its converted page.
void TestCourseFileDialog::openRightAfterTheUploadOpensOnceConverted() {
    const QString folder = m_dir.filePath("fixtures");
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(QProcess::execute("/usr/bin/python3", {ORVANE_DOCS_FIXTURE_SCRIPT, folder}), 0);
    CourseFileDialog::Timings timings;
    timings.coverStatePollMs = 200;
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false, timings);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.startCoverStateTimer();
    dialog.setShown(true);
    const QString path = QDir(folder).filePath("paper.pdf");
    FilePicker::setAnswerer([path](const FilePicker::Request&) { return path; });
    QSignalSpy added(documents(), &DocumentManager::docAdded);
    QSignalSpy opened(documents(), &DocumentManager::docOpened);
    child<QPushButton>(&dialog, "pushButton_upload")->click();
    QCOMPARE(documents()->localPath(0), path);
    QVERIFY(documents()->docH5Url(0).isEmpty());
    QTest::mouseClick(dialog.items().first(), Qt::LeftButton);
    child<QPushButton>(&dialog, "pushButtonOpen")->click();
    QVERIFY(dialog.notice()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kReplyLimitMs);
    QCOMPARE(added.size(), 1);
    const QString docId = added.at(0).at(0).toString();
    QVERIFY2(docId.endsWith(".pdf"), qPrintable(docId));
    QVERIFY(!documents()->getPageUrl(docId).isEmpty());
    QVERIFY(!dialog.isVisible() && !dialog.notice()->isVisible());
}

void TestCourseFileDialog::shareAndDeleteReachTheServer() {
    // The list the dialog asks for as it is built must not replace the records set below.
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    QVariantMap own = record("own", "pdf");
    own.insert("courseware_url", m_server.apiUrl() + "/files/own69.pdf");
    setRecords({own});
    FileListWidget* item = dialog.items().first();
    auto* share = child<QCheckBox>(item, "checkBox");
    auto* remove = child<QPushButton>(item, "deleteButton");
    QVERIFY(share->isHidden() && remove->isHidden());
    hover(item, true);
    QVERIFY(!share->isHidden() && !remove->isHidden());
    QCOMPARE(remove->pos(), QPoint(item->width() - remove->width(), 0));
    QVERIFY(share->isEnabled() && !share->isChecked());
    QCOMPARE(share->text(), QString("Share"));

    QSignalSpy shared(ApiWrapper::instance(), &ApiWrapper::fileShared);
    share->click();
    QVERIFY(shared.wait(kReplyLimitMs));
    QCOMPARE(m_server.lastParams("client/file_share").value("file_url").toString(),
             own.value("courseware_url").toString());
    QTRY_COMPARE(dialog.items().first()->findChild<QCheckBox*>("checkBox")->text(), QString("Shared"));
    share = child<QCheckBox>(dialog.items().first(), "checkBox");
    QVERIFY(share->isChecked() && !share->isEnabled());

    QSignalSpy removed(ApiWrapper::instance(), &ApiWrapper::documentRemoveFinished);
    const int dels = m_server.journalCount("zuva_courseware/del");
    child<QPushButton>(dialog.items().first(), "deleteButton")->click();
    QVERIFY(removed.wait(kReplyLimitMs));
    QCOMPARE(m_server.journalCount("zuva_courseware/del"), dels + 1);
}

void TestCourseFileDialog::shareListModeDownloadsAndOpensTheFolder() {
    m_classroom = false;
    CourseFileDialog dialog(nullptr, true);
    QSignalSpy lists(ApiWrapper::instance(), &ApiWrapper::getFileShareList);
    dialog.setOctId(kSharedClass);
    dialog.HideUploadButton();
    QVERIFY(lists.wait(kReplyLimitMs));
    // The seeded "Triangles", and a file an earlier case of this process shared into the class.
    const int shown = dialog.items().size();
    FileListWidget* item = nullptr;
    for (FileListWidget* each : dialog.items())
        if (each->name() == "Triangles") item = each;
    QVERIFY(item);
    QCOMPARE(item->size(), QSize(140, 140));
    QVERIFY(!child<QPushButton>(&dialog, "pushButtonOpen")->isEnabled());
    QVERIFY(child<QPushButton>(&dialog, "pushButton_upload")->isHidden());
    QVERIFY(child<QLineEdit>(&dialog, "lineEdit")->isHidden());
    hover(item, true);
    QVERIFY(child<QCheckBox>(item, "checkBox")->isHidden() && child<QPushButton>(item, "deleteButton")->isHidden());
    // Another class's list is not this dialog's.
    emit ApiWrapper::instance()->getFileShareList("1006", {QVariantMap(), QVariantMap(), QVariantMap()});
    QCOMPARE(dialog.items().size(), shown);

    const QString folder = PathSettings().coursewareDir();
    const QString path = QDir(folder).filePath("Triangles.txt");
    QFile::remove(path);
    OpenedUrls opened;
    // A failed download opens nothing and leaves no file.
    QVERIFY(m_server.webFault({{"call", "upload/get"}, {"mode", "refuse"}}));
    QSignalSpy finished(item, &FileListWidget::downFinished);
    QTest::mouseDClick(item, Qt::LeftButton);
    QVERIFY(finished.wait(kReplyLimitMs));
    QVERIFY(opened.urls.isEmpty());
    QVERIFY(!QFile::exists(path));
    m_server.clearWebFaults();

    // A second double-click while the download runs is ignored: one GET, one folder.
    const int gets = m_server.journalCount("upload/get");
    QTest::mouseDClick(item, Qt::LeftButton);
    QTest::mouseDClick(item, Qt::LeftButton);
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_server.journalCount("upload/get"), gets + 1);
    QVERIFY(item->progress()->isHidden());

    // There already: the folder opens without a download.
    QTest::mouseDClick(item, Qt::LeftButton);
    QCOMPARE(opened.urls.size(), 2);
    QCOMPARE(m_server.journalCount("upload/get"), gets + 1);
}

void TestCourseFileDialog::shareListPathStaysInTheCourseFolder() {
    FileListWidget item(nullptr, 0, true);
    const QString folder = QDir(PathSettings().coursewareDir()).absolutePath();
    item.setShareFileInfo({{"file_name", "../../x"}, {"file_ext", "/sh"}, {"file_url", "http://127.0.0.1:9/x"}});
    QCOMPARE(item.sharedFilePath(), folder + "/x.sh");
    item.setShareFileInfo({{"file_name", ".."}, {"file_ext", "txt"}, {"file_url", "http://127.0.0.1:9/x"}});
    QVERIFY(item.sharedFilePath().isEmpty());
    // Nothing usable: no download starts and nothing opens.
    OpenedUrls opened;
    const int gets = m_server.journalCount("upload/get");
    QTest::mouseDClick(&item, Qt::LeftButton);
    QVERIFY(opened.urls.isEmpty());
    QCOMPARE(m_server.journalCount("upload/get"), gets);
}

void TestCourseFileDialog::itemNameLines_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstLine");  // empty: the longest prefix that fits, at a word's end
    QTest::newRow("fits") << "short"
                          << "short";
    QTest::newRow("two words") << "Orvane handbook"
                               << "Orvane";
    QTest::newRow("long") << "a rather long courseware name that needs two lines and then some more words"
                          << "";
    QTest::newRow("Chinese") << QString::fromUtf8("语文课件第一单元复习资料与练习题汇编") << "";
    QTest::newRow("one long word") << "Supercalifragilisticexpialidociously"
                                   << "";
    QTest::newRow("wide first character") << QString(QChar(0xFDFD)) + "x" << QString(QChar(0xFDFD));
}

void TestCourseFileDialog::itemNameLines() {
    QFETCH(QString, name);
    QFETCH(QString, firstLine);
    FileListWidget item(nullptr, 0, false);
    item.setText(name);
    auto* line1 = child<QLabel>(&item, "labelLine1");
    auto* line2 = child<QLabel>(&item, "labelLine2");
    QVERIFY(line1->width() > 0);
    const QFontMetrics metrics(line1->font());
    QCOMPARE(item.name(), name);
    QVERIFY(name.startsWith(line1->text()));
    if (metrics.horizontalAdvance(name) <= line1->width()) {
        QCOMPARE(line1->text(), name);
        QVERIFY(line2->text().isEmpty());
        return;
    }
    const QString first = line1->text();
    if (!firstLine.isEmpty()) QCOMPARE(first, firstLine);
    QVERIFY(!first.isEmpty());
    QVERIFY(first.size() == 1 || metrics.horizontalAdvance(first) <= line1->width());
    // Line 2 holds the rest, elided at its end, never a piece of a word line 1 began.
    const QString rest = name.mid(first.size()).trimmed();
    QCOMPARE(line2->text(), QFontMetrics(line2->font()).elidedText(rest, Qt::ElideRight, line2->width()));
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, name);
    int end = first.size();
    while (end < name.size() && name.at(end) == ' ') ++end;
    breaks.setPosition(end);
    const bool singleWord = !name.contains(' ') && name.at(0).script() == QChar::Script_Latin;
    if (!singleWord && first.size() > 1) {
        QVERIFY2(breaks.isAtBoundary(), qPrintable(first + " | " + rest));
        // The next piece would not have fitted.
        breaks.toNextBoundary();
        QVERIFY(metrics.horizontalAdvance(name.left(breaks.position()).trimmed()) > line1->width());
    }
}

void TestCourseFileDialog::itemOverlayTables() {
    FileItemProgress overlay;
    for (int x : {0, 7}) {
        overlay.setRange(x, x);
        QCOMPARE(overlay.maximum(), 100);
        QCOMPARE(overlay.value(), 100);
    }
    // One animation per label, the old one deleted.
    overlay.setWait();
    QPointer<QMovie> first = overlay.animation();
    overlay.setCoverting();
    QVERIFY(!first && overlay.animation());
    // It runs only while the overlay is on screen.
    QCOMPARE(overlay.animation()->state(), QMovie::Paused);
    overlay.show();
    QCOMPARE(overlay.animation()->state(), QMovie::Running);
    overlay.hide();
    QCOMPARE(overlay.animation()->state(), QMovie::Paused);
    overlay.setCovertFailed();
    QVERIFY(!overlay.animation());

    // The list the dialog asks for as it is built must not replace the records set below.
    SelectReplies selected;
    CourseFileDialog dialog(nullptr, false);
    QTRY_VERIFY_WITH_TIMEOUT(selected.arrived(), kReplyLimitMs);
    struct Case {
        int state;
        int status;
        bool overlayShown;
        bool picture;
    };
    // Upload states alone, then a conversion status over an upload state.
    const Case cases[] = {{2, 1, true, false}, {4, 1, true, false}, {6, 8, true, false}, {0, 1, false, false},
                          {2, 7, true, true},  {2, 4, true, true},  {0, 5, true, true},  {4, 3, false, false}};
    for (const Case& c : cases) {
        QVariantMap doc = record("state", "pdf", c.status);
        doc.insert("_DMP_state", c.state);
        doc.insert("_DMP_size", 100);
        doc.insert("_DMP_sended", 40);
        setRecords({doc});
        FileListWidget* item = dialog.items().first();
        const QString label = QString("state %1 status %2").arg(c.state).arg(c.status);
        QVERIFY2(item->progress()->isHidden() != c.overlayShown, qPrintable(label));
        if (c.overlayShown) {
            auto* picture = item->progress()->findChild<QLabel*>("label");
            QVERIFY2(picture->isHidden() != c.picture, qPrintable(label));
        }
        hover(item, true);
        QVERIFY2(child<QPushButton>(item, "deleteButton")->isHidden() == c.overlayShown, qPrintable(label));
        hover(item, false);
    }
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestCourseFileDialog>(argc, argv); }

#include "tst_coursefiledialog.moc"
