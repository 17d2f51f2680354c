// The courseware library offscreen against the local web services as the demo teacher: the page's
// requests and replies, the rows' labels, downloads into a real folder, the edit, delete, preview and
// upload windows, and rows dropped while their windows are open. Choosers and modal dialogs are
// answered by the test.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <functional>

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "clienttestmain.h"
#include "common/filepicker.h"
#include "common/httpdownloader.h"
#include "common/jtcmessagebox.h"
#include "common/messagetip.h"
#include "common/pathsettings.h"
#include "localwebserver.h"
#include "modalwait.h"
#include "roomlist/coursewarepreview.h"
#include "roomlist/deletewaredialog.h"
#include "roomlist/downfinishdialog.h"
#include "roomlist/modifywaredialog.h"
#include "roomlist/ovmywareitem.h"
#include "roomlist/pagecourseware.h"
#include "roomlist/uploadwaredialog.h"
#include "wapper/apiwrapper.h"

namespace {

// Generous bounds for a loaded machine.
const int kReplyLimitMs = 30000;
// Handed to ApiWrapper in initTestCase. It is a sixth of kReplyLimitMs, so a transfer that times
// out still ends well inside the waits of the tests.
const int kTransferTimeoutMs = 5000;
// The name under which the server's journal counts list requests; lastParams and webFault take the
// same name.
const char kLists[] = "zuva_courseware/lists";
// The members of a list request that say what was asked for.
const char* const kListKeys[] = {"count",  "file_size_sort", "courseware_addtime_sort", "change_status",
                                 "tag_id", "cat_id",         "courseware_name"};

// Keeps just the members named in kListKeys and turns their values into strings, so a count sent
// as 30 or as "30" compares equal. A member that was not sent stays out of the map. Comparing the
// whole map therefore also shows that no other filter or sort went along.
QVariantMap listKeysOf(const QJsonObject& params) {
    QVariantMap keys;
    for (const char* key : kListKeys)
        if (params.contains(key)) keys.insert(key, params.value(key).toVariant().toString());
    return keys;
}

// Searches the whole subtree, not just direct children. T may be a base class, so child<QWidget>
// finds a button as well. Most callers use the result at once without a null check, so after a
// widget is renamed the warning printed here is the line to look for.
template <class T>
T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    if (!found) qWarning() << "no child" << name;
    return found;
}

QString currentPageName(PageCourseware& page) {
    return child<QStackedWidget>(&page, "stackedWidget")->currentWidget()->objectName();
}

QString labelText(QWidget* row, const char* name) { return child<QLabel>(row, name)->text(); }

// Matches the text the row shows, not the record behind it, and gives the first match or null. The
// pointer is good until the next list reply, because that reply replaces the rows.
OvMywareItem* rowNamed(PageCourseware& page, const QString& name) {
    for (OvMywareItem* row : page.wareRows())
        if (labelText(row, "labelWarename") == name) return row;
    return nullptr;
}

// A server record with defaults, over which the given fields are laid; insert replaces a value
// whose key is already there. For example record({{"courseware_id", 4242}}) has id 4242 and is
// still named "lesson".
QVariantMap record(const QVariantMap& fields) {
    QVariantMap entry{{"courseware_id", 9001},
                      {"courseware_name", "lesson"},
                      {"courseware_url", "http://127.0.0.1:1/files/lesson.pptx"}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) entry.insert(it.key(), it.value());
    return entry;
}

// Sets the length without writing that much data, which keeps the 30 MiB case cheap. Opening with
// WriteOnly cuts an existing file to nothing first. The parent folder must exist, otherwise open
// fails and the result is false.
bool makeFile(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

}  // namespace

// All tests share one server and one login, and what they change on the server stays changed. Qt
// Test runs the slots in the order they are declared, and some tests need that order: those that
// expect two rows stand before deleteSendsDelAndReloads, which removes "Geometry slides", and the
// rename test expects the grade 小五 before editResultRelabelsOnlyItsRow changes it. Later tests
// look for "Fractions workbook" alone.
class TestCourseware : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // The page.
    void newPageAsksThreeTimesAndShowsTheList();
    void controlsSendTheirRequest_data();
    void controlsSendTheirRequest();
    void moreCountsUpAndNothingReactsWhileLoading();
    void repliesSelectTheirTab();
    void failedReplyEmptiesTheListSilently();
    // Rows.
    void downloadsAreNumberedAndWrittenOnce();
    void unwritableFolderGivesNoNotice();
    // Edit and delete.
    void modifySendsTheChosenIds_data();
    void modifySendsTheChosenIds();
    void renameReachesTheServerAndTheRow_data();
    void renameReachesTheServerAndTheRow();
    void dismissingModifySendsNothing_data();
    void dismissingModifySendsNothing();
    void editResultRelabelsOnlyItsRow();
    void deleteSendsDelAndReloads();
    // Preview.
    void previewShowsBothPagesAndReopensFromTheCache();
    void previewOfOnePageDisablesBothButtons();
    // Upload.
    void uploadSizeLimit_data();
    void uploadSizeLimit();
    void uploadAddsNameGradeSubjectAndSize();
    void okWaitsForAFinishedUpload_data();
    void okWaitsForAFinishedUpload();
    void cancelledTransferStaysOutOfTheReopenedDialog();
    void emptyFileCanBeAdded();
    // Rebuilds.
    void listReplyClosesTheRowsWindows_data();
    void listReplyClosesTheRowsWindows();

private:
    // The count runs on from test to test, so a test takes it before its action and compares the
    // difference.
    int journal(const QString& call) const { return m_server.journalCount(call); }
    // Satisfied by more calls than asked for as well, so a test that must rule out an extra
    // request compares the exact count afterwards. Events are processed during the wait, so
    // replies reach the page and dialogs meanwhile.
    bool waitForJournal(const QString& call, int count) const {
        return QTest::qWaitFor([&] { return journal(call) >= count; }, kReplyLimitMs);
    }
    // A page with its three first requests at the server and three replies in. The replies alone
    // do not say it: a page made just before may still have a reply on its way.
    bool loadPage(QSignalSpy& replies, int listsBefore);
    // Makes a file of the given size in the test folder and has the dialog pick it. Returns its
    // path even when the dialog refuses the file, and an empty string only when the file could not
    // be made.
    QString uploadedFile(UploadWareDialog& dialog, const QString& name, qint64 size);

    // Started in initTestCase and stopped in cleanupTestCase, so its journal and its courseware
    // last for the whole run.
    LocalWebServer m_server;
    QTranslator m_translator;
    // Holds the files to upload and the course folder; init() empties it before each test.
    QTemporaryDir m_folder;
};

// The steps depend on each other: the timings are set before the first use of
// ApiWrapper::instance(), the server runs before the client is configured for it, and the login
// goes to that server. The pages in the tests then ask as the user logged in here.
void TestCourseware::initTestCase() {
    ApiWrapper::Timings timings;
    timings.transferTimeoutMs = kTransferTimeoutMs;
    QVERIFY(ApiWrapper::configure(timings));
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    // The tests compare translated texts such as 下载成功, so the translator has to be in place before
    // the first widget is built.
    QVERIFY(m_translator.load(":/translations/ovclient"));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
    // The spy exists before the login is sent, so the result cannot be missed. Its first argument
    // says whether the login worked, and the second is printed as the reason if it did not.
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::loginResult);
    ApiWrapper::instance()->clientLogin("teacher1", "orvaneTeach1");
    QVERIFY(result.wait(kReplyLimitMs));
    QVERIFY2(result.first().first().toBool(), qPrintable(result.first().value(1).toString()));
    QVERIFY(m_folder.isValid());
}

void TestCourseware::cleanupTestCase() {
    QCoreApplication::removeTranslator(&m_translator);
    m_server.stop();
}

void TestCourseware::init() {
    // removeRecursively deletes the folder itself too, hence the mkpath after it.
    QDir(m_folder.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder.path()));
    // The "course" folder is named here but not created. A test that needs it, or the download
    // folder below it, makes it itself.
    PathSettings().setCourseDir(m_folder.filePath("course"));
}

// Runs after a failed test as well, so a web fault or a file answer that was left set does not
// reach the next test.
void TestCourseware::cleanup() {
    m_server.clearWebFaults();
    FilePicker::setAnswerer(FilePicker::Answerer());
}

// The caller creates the spy and takes listsBefore before it builds the page, because the page
// sends its requests on its own. With listsBefore at 7 this waits until the journal holds 10 list
// calls and the spy has 3 replies.
bool TestCourseware::loadPage(QSignalSpy& replies, int listsBefore) {
    return QTest::qWaitFor([&] { return journal(kLists) >= listsBefore + 3 && replies.count() >= 3; }, kReplyLimitMs);
}

// ---- The page ----

void TestCourseware::newPageAsksThreeTimesAndShowsTheList() {
    const int before = journal(kLists);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    // From here to loadPage no events are processed, so no reply can have been handled and these
    // checks see the page as it was built.
    QCOMPARE(currentPageName(page), QString("pageList"));
    QVERIFY(child<QToolButton>(&page, "btnOrdered")->isChecked());
    // The text the label starts with; after the replies it gives the number of rows shown, as
    // compared at the end of the test.
    QCOMPARE(labelText(&page, "labelNumber"), QString::fromUtf8("（共计666份）"));
    QCOMPARE(child<QPushButton>(&page, "pushButtonUpWare")->text(), QString::fromUtf8("上传课件"));
    for (const char* batch : {"ButtonDeleteAll", "ButtonDown1"}) {
        QVERIFY(child<QWidget>(&page, batch)->isHidden());
        QVERIFY(!child<QWidget>(&page, batch)->isEnabled());
    }
    QVERIFY(child<QWidget>(&page, "label_3")->isHidden());
    QVERIFY(loadPage(replies, listsBefore));
    // loadPage accepts three or more requests; this comparison fails on a fourth.
    QCOMPARE(journal(kLists), before + 3);
    // The last of the three requests asks for 30 entries and carries no sort or filter.
    QCOMPARE(listKeysOf(m_server.lastParams(kLists)), (QVariantMap{{"count", "30"}}));
    QCOMPARE(page.wareRows().size(), 2);
    QVERIFY(rowNamed(page, "Fractions workbook"));
    QCOMPARE(labelText(&page, "labelNumber"), QString::fromUtf8("(显示 2 份)"));
}

// "asked" is the complete set of list members the last request must carry, so a stray filter fails
// a row just as a missing one does. "picture" is used for the sort buttons only and is empty for
// the other controls.
void TestCourseware::controlsSendTheirRequest_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantMap>("asked");
    QTest::addColumn<QString>("picture");
    // The first click sends sort value 2 with the "desc" picture; the second click, in the next
    // row, turns it to 1 with "asce".
    QTest::newRow("size sort") << "pushButtonBytesort" << 1 << QVariantMap{{"file_size_sort", "2"}, {"count", "30"}}
                               << "desc";
    QTest::newRow("size sort twice") << "pushButtonBytesort" << 2
                                     << QVariantMap{{"file_size_sort", "1"}, {"count", "30"}} << "asce";
    QTest::newRow("date sort") << "pushButtonUpdate" << 1
                               << QVariantMap{{"courseware_addtime_sort", "2"}, {"count", "30"}} << "desc";
    // The id sent is not the position in the box: item 2 sends tag_id 30, and in the next row item
    // 5 sends cat_id 30.
    QTest::newRow("数学") << "comboBoxCourse" << 2 << QVariantMap{{"tag_id", "30"}, {"count", "30"}} << "";
    QTest::newRow("初二") << "comboBoxPeriod" << 5 << QVariantMap{{"cat_id", "30"}, {"count", "30"}} << "";
    QTest::newRow("转换中") << "comboBoxState" << 5
                            << QVariantMap{{"change_status", QString::number(zuva::conversion::kConverting)},
                                           {"count", "30"}}
                            << "";
    // Item 0 is the box's title. Choosing it sends no tag_id at all, which leaves the plain
    // request for 30 entries.
    QTest::newRow("subject title") << "comboBoxCourse" << 0 << QVariantMap{{"count", "30"}} << "";
    QTest::newRow("empty search") << "lineEdit" << 0 << QVariantMap{{"count", "30"}} << "";
    // A search by name sends the name without a count, whereas the empty search above falls back
    // to the plain request with a count.
    QTest::newRow("search") << "lineEdit" << 1 << QVariantMap{{"courseware_name", "Frac"}} << "";
}

// `index`: clicks on a sort button; the item chosen in a filter box (a title item after another
// item); for the search box 1 searches "Frac", 0 an empty box.
void TestCourseware::controlsSendTheirRequest() {
    QFETCH(QString, control);
    QFETCH(int, index);
    QFETCH(QVariantMap, asked);
    QFETCH(QString, picture);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    QWidget* widget = child<QWidget>(&page, qPrintable(control));
    // The kind of control decides what `index` means, so the branch is taken on the widget's class
    // and not on the row's name.
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        if (index == 0) {
            // The title item is chosen after another item, whose own request is awaited first.
            const int first = journal(kLists);
            // A combo box reports no change when it is set to the index it already has, so
            // choosing item 0 on a new page would send nothing.
            box->setCurrentIndex(1);
            QVERIFY(waitForJournal(kLists, first + 1));
        }
        const int before = journal(kLists);
        box->setCurrentIndex(index);
        QVERIFY(waitForJournal(kLists, before + 1));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(index == 1 ? "Frac" : "");
        const int before = journal(kLists);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(waitForJournal(kLists, before + 1));
        // A search keeps the page and the loading state.
        QCOMPARE(currentPageName(page), QString("pageList"));
        QVERIFY(child<QPushButton>(&page, "pushButtonRefresh")->isEnabled());
    } else {
        auto* button = qobject_cast<QPushButton*>(widget);
        // Each click is awaited by itself, so the request read from the journal below belongs to
        // the last click.
        for (int i = 0; i < index; ++i) {
            const int before = journal(kLists);
            button->click();
            QVERIFY(waitForJournal(kLists, before + 1));
        }
        QCOMPARE(button->property("picture").toString(), QString(":/img/img/img_%1_order.png").arg(picture));
    }
    QCOMPARE(listKeysOf(m_server.lastParams(kLists)), asked);
    QCOMPARE(currentPageName(page), QString("pageList"));
}

// The count starts at 30 and grows by 20 a click: 50, 70 and so on up to 190. The ninth click
// would give 210 but asks for 200. The select() after the loop then sends 210, so the limit of 200
// shows in the requests of the "more" button and not in that of select().
void TestCourseware::moreCountsUpAndNothingReactsWhileLoading() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    auto* more = child<QPushButton>(&page, "pushButtonMore");
    const QStringList expected{"50", "70", "90", "110", "130", "150", "170", "190", "200"};
    for (const QString& count : expected) {
        const int before = journal(kLists);
        // Taken before the click, because the loop must wait for the reply to this very request
        // before the next round; while the loading page shows, another click would be ignored.
        const int repliesBefore = replies.count();
        more->click();
        QCOMPARE(currentPageName(page), QString("pageLoad"));
        QVERIFY(!child<QPushButton>(&page, "pushButtonRefresh")->isEnabled());
        // Nothing on the current tab reacts while the loading page shows.
        more->click();
        page.RefreshList();
        page.select();
        QTest::keyClick(child<QLineEdit>(&page, "lineEdit"), Qt::Key_Return);
        child<QPushButton>(&page, "pushButtonUpWare")->click();
        QVERIFY(QTest::qWaitFor([&] { return replies.count() > repliesBefore; }, kReplyLimitMs));
        QCOMPARE(currentPageName(page), QString("pageList"));
        // Exactly one request for the round: the second click, the refresh, the select, the search
        // and the upload button added none. It is compared after the reply, so a stray request has
        // had a round trip's time to reach the journal.
        QCOMPARE(journal(kLists), before + 1);
        QCOMPARE(listKeysOf(m_server.lastParams(kLists)), (QVariantMap{{"count", count}}));
    }
    const int before = journal(kLists);
    page.select();
    QVERIFY(waitForJournal(kLists, before + 1));
    QCOMPARE(listKeysOf(m_server.lastParams(kLists)), (QVariantMap{{"count", "210"}}));
}

void TestCourseware::repliesSelectTheirTab() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    // Replies for videos come through a signal of their own, so the document spy would not see the
    // answer to this tab.
    QSignalSpy videoReplies(ApiWrapper::instance(), &ApiWrapper::VideoListReady);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    child<QToolButton>(&page, "btnNoOrder")->click();
    QVERIFY(videoReplies.wait(kReplyLimitMs));
    QCOMPARE(currentPageName(page), QString("pageVideo"));
    QCOMPARE(child<QPushButton>(&page, "pushButtonUpWare")->text(), QString::fromUtf8("上传视频"));
    QVERIFY(!child<QWidget>(&page, "ButtonDeleteAll")->isHidden());

    const QVariantList three{record({{"courseware_id", 1}}), record({{"courseware_id", 2}}),
                             record({{"courseware_id", 3}})};
    // Emitted by hand in place of a server reply: an empty error text, then the records. The page
    // handles it before emit returns, so the checks below need no wait. Three records are used
    // because the server's list has two, which shows that the rows come from this reply.
    emit ApiWrapper::instance()->documentListReady(QString(), three);
    QCOMPARE(currentPageName(page), QString("pageList"));
    QVERIFY(child<QToolButton>(&page, "btnOrdered")->isChecked());
    QCOMPARE(child<QPushButton>(&page, "pushButtonUpWare")->text(), QString::fromUtf8("上传课件"));
    for (const char* batch : {"ButtonDeleteAll", "ButtonDown1", "label_3"}) {
        QVERIFY(child<QWidget>(&page, batch)->isHidden());
    }
    QCOMPARE(page.wareRows().size(), 3);
    QCOMPARE(labelText(&page, "labelNumber"), QString::fromUtf8("(显示 3 份)"));
}

void TestCourseware::failedReplyEmptiesTheListSilently() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    QCOMPARE(page.wareRows().size(), 2);
    // The server now answers list calls with status 1 and the text "no". The fault is set after
    // the page has loaded, so it meets the request of select() below; cleanup() takes it away
    // again.
    QVERIFY(m_server.webFault(QJsonObject{{"call", kLists}, {"mode", "status"}, {"status", 1}, {"error", "no"}}));
    page.select();
    QVERIFY(replies.wait(kReplyLimitMs));
    // The first argument of the signal is the error text, empty on success. The reply arrives
    // through the same signal as a good one, and the page answers it with an empty list.
    QVERIFY(!replies.last().first().toString().isEmpty());
    QCOMPARE(page.wareRows().size(), 0);
    QCOMPARE(labelText(&page, "labelNumber"), QString::fromUtf8("(显示 0 份)"));
    QCOMPARE(currentPageName(page), QString("pageList"));
    // "Silently" means that no message box is open once the reply has been handled.
    QVERIFY(!QApplication::activeModalWidget());
}

// ---- Rows ----

// Two clicks before the first transfer ends write two files, the second numbered; a click after a
// saved download writes nothing more. The notice names the file and closes itself.
void TestCourseware::downloadsAreNumberedAndWrittenOnce() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    // The notices stay for 50 ms, long enough for the 5 ms timer below to see them several times
    // and short enough not to hold up the test.
    PageCourseware page(nullptr, PageCourseware::Timings{50});
    QVERIFY(loadPage(replies, listsBefore));
    OvMywareItem* row = rowNamed(page, "Fractions workbook");
    QVERIFY(row);
    const QString download = PathSettings().downloadDir();
    QVERIFY(QDir().mkpath(download));
    // A file of the download's name is already there, so the first download has to become "(1)"
    // and the second "(2)". Together with this one that makes the three files awaited below.
    QVERIFY(makeFile(download + "/Fractions workbook.txt", 1));
    QStringList notices;
    // A timer sees the notice: it fires inside the notice's modal loop.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (auto* notice = qobject_cast<DownFinishDialog*>(QApplication::activeModalWidget())) {
            // The timer fires many times while one notice is up, so a text is noted only once.
            // Both downloads have the same source name, so the list may well end with a single
            // entry.
            const QString text = child<QLabel>(notice, "labelName")->text();
            if (!notices.contains(text)) notices << text;
        }
    });
    watch.start(5);
    auto* button = child<QPushButton>(row, "pushButtonDownlo");
    const int gets = journal("upload/get");
    // No events are processed between the two clicks, so the second one finds the first transfer
    // still under way and the row not yet marked as downloaded.
    button->click();
    button->click();
    // The notices close themselves.
    QVERIFY(QTest::qWaitFor(
        [&] { return QDir(download).entryList(QDir::Files).size() == 3 && !QApplication::activeModalWidget(); },
        kReplyLimitMs));
    // In name order "(" comes before ".", so the two numbered files stand ahead of the plain one.
    QCOMPARE(QDir(download).entryList(QDir::Files, QDir::Name),
             (QStringList{"Fractions workbook(1).txt", "Fractions workbook(2).txt", "Fractions workbook.txt"}));
    QFile saved(download + "/Fractions workbook(1).txt");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("Orvane demo courseware\n"));
    QVERIFY(row->isDownloaded());
    QVERIFY(!notices.isEmpty());
    // The notice gives the plain name, although the first download was saved as "(1)".
    QCOMPARE(notices.first(), QString::fromUtf8("Fractions workbook.txt 下载成功"));
    QCOMPARE(journal("upload/get"), gets + 2);
    button->click();
    QCOMPARE(journal("upload/get"), gets + 2);
    QCOMPARE(QDir(download).entryList(QDir::Files).size(), 3);
}

void TestCourseware::unwritableFolderGivesNoNotice() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page(nullptr, PageCourseware::Timings{50});
    QVERIFY(loadPage(replies, listsBefore));
    OvMywareItem* row = rowNamed(page, "Fractions workbook");
    QVERIFY(row);
    // A file where the download folder should be: it cannot be made.
    QVERIFY(QDir().mkpath(m_folder.filePath("course")));
    QVERIFY(makeFile(PathSettings().downloadDir(), 3));
    bool noticeShown = false;
    // The row has its downloader as a child before the button is clicked, so the spy can be
    // attached ahead of the transfer. The failed download shows no window, which leaves its
    // finished signal as the thing to wait for.
    QPointer<HttpDownloader> downloader = row->findChild<HttpDownloader*>();
    QVERIFY(downloader);
    QSignalSpy finished(downloader.data(), &HttpDownloader::finished);
    auto* watch = new QTimer(&page);
    // The flag is only ever raised, so a notice that came and went between the checks would still
    // be remembered.
    connect(watch, &QTimer::timeout, [&] { noticeShown |= QApplication::activeModalWidget() != nullptr; });
    watch->start(5);
    child<QPushButton>(row, "pushButtonDownlo")->click();
    QVERIFY(finished.wait(kReplyLimitMs));
    QVERIFY(!row->isDownloaded());
    QVERIFY(!noticeShown);
    QVERIFY(!row->finishDialog());
    // The file standing in the folder's place has not been replaced by a folder.
    QVERIFY(QFileInfo(PathSettings().downloadDir()).isFile());
}

// ---- Edit and delete ----

void TestCourseware::modifySendsTheChosenIds_data() {
    // Each row gives the grade id of the record, the id expected in the request and the position
    // the grade box should show. Id 23 is found at position 7 and sent back unchanged. Id 5 is not
    // offered by a fresh dialog, so nothing is selected (-1) and 0 is sent.
    QTest::addColumn<int>("catId");
    QTest::addColumn<QString>("sentCatId");
    QTest::addColumn<int>("gradeIndex");
    QTest::newRow("高二 unchanged") << 23 << "23" << 7;
    QTest::newRow("其他 on a fresh dialog") << 5 << "0" << -1;
}

// A row the server does not know (id 4242): the ids and the name are sent, the server refuses, the
// row stays as it was and says so.
void TestCourseware::modifySendsTheChosenIds() {
    QFETCH(int, catId);
    QFETCH(QString, sentCatId);
    QFETCH(int, gradeIndex);
    // The row stands alone without a page, so the edit result has to reach it directly and its tip
    // is looked for under the row itself.
    OvMywareItem row;
    row.setData(record({{"courseware_id", 4242}, {"cat_id", catId}, {"tag_id", 30}}));
    const int edits = journal("zuva_courseware/edit");
    QSignalSpy results(ApiWrapper::instance(), &ApiWrapper::coursewareEditFinished);
    // Neither data row expects -2, so the comparison below also fails if the dialog never opened.
    int shownIndex = -2;
    // Arranged before the click, because click() does not return until the modal dialog is closed;
    // the callback runs inside the dialog's own event loop and has to close it. The other tests
    // with modal windows follow the same order.
    whenModalShown([&](QWidget* dialog) {
        shownIndex = child<QComboBox>(dialog, "comboBoxGrade")->currentIndex();
        child<QToolButton>(dialog, "ButtonSave")->click();
    });
    child<QPushButton>(&row, "pushButtonModify")->click();
    QCOMPARE(shownIndex, gradeIndex);
    QVERIFY(waitForJournal("zuva_courseware/edit", edits + 1));
    const QJsonObject params = m_server.lastParams("zuva_courseware/edit");
    QCOMPARE(params.value("courseware_id").toString(), QString("4242"));
    QCOMPARE(params.value("cat_id").toString(), sentCatId);
    QCOMPARE(params.value("tag_id").toString(), QString("30"));
    QCOMPARE(params.value("courseware_name").toString(), QString("lesson"));
    // The reply may have come while the journal was awaited.
    QVERIFY(!results.isEmpty() || results.wait(kReplyLimitMs));
    // The fourth argument of the edit result is the error text, empty when the server took the
    // change.
    QVERIFY(!results.last().at(3).toString().isEmpty());
    QCOMPARE(labelText(&row, "labelWarename"), QString("lesson"));
    auto* tip = row.findChild<MessageTip*>("requestFailedTip");
    QVERIFY(tip && !tip->isHidden());
}

// The typed name is trimmed before it is sent, so "  Fractions, second edition " arrives without
// its outer spaces. A name of spaces alone trims to nothing and is left out of the request. A
// refused name is sent, but the row keeps the old one.
void TestCourseware::renameReachesTheServerAndTheRow_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("sentName");  // empty: no name sent
    QTest::addColumn<QString>("shownName");
    QTest::newRow("new name") << "  Fractions, second edition " << false << "Fractions, second edition"
                              << "Fractions, second edition";
    QTest::newRow("name kept") << "Fractions workbook" << false << "Fractions workbook"
                               << "Fractions workbook";
    QTest::newRow("emptied: the name stays") << "   " << false << ""
                                             << "Fractions workbook";
    QTest::newRow("refused by the server") << "Refused name" << true << "Refused name"
                                           << "Fractions workbook";
}

// A row of the demo school: its grade and subject are preselected from the school's data; the new
// name reaches the server and, when the server takes it, the row and the next list.
void TestCourseware::renameReachesTheServerAndTheRow() {
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, sentName);
    QFETCH(QString, shownName);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    OvMywareItem* row = rowNamed(page, "Fractions workbook");
    QVERIFY(row);
    QCOMPARE(labelText(row, "labelPeriod"), QString::fromUtf8("小五"));
    QCOMPARE(labelText(row, "labelSubject"), QString::fromUtf8("数学"));
    if (refused) {
        QVERIFY(m_server.webFault(QJsonObject{{"call", "zuva_courseware/edit"},
                                              {"mode", "status"},
                                              {"status", 1},
                                              {"error", "名称不可用"},
                                              {"count", 1}}));
    }
    const int edits = journal("zuva_courseware/edit");
    QSignalSpy results(ApiWrapper::instance(), &ApiWrapper::coursewareEditFinished);
    // Collected in the dialog and compared after it has closed. The expected list reads: 9 grades
    // with 小五 chosen, 6 subjects with 数学 chosen.
    QStringList offered;
    whenModalShown([&](QWidget* dialog) {
        for (const char* box : {"comboBoxGrade", "comboBoxSubject"}) {
            auto* combo = child<QComboBox>(dialog, box);
            offered << QString::number(combo->count()) << combo->currentText();
        }
        child<QLineEdit>(dialog, "lineEditName")->setText(typed);
        child<QToolButton>(dialog, "ButtonSave")->click();
    });
    child<QPushButton>(row, "pushButtonModify")->click();
    QCOMPARE(offered, (QStringList{"9", QString::fromUtf8("小五"), "6", QString::fromUtf8("数学")}));
    QVERIFY(waitForJournal("zuva_courseware/edit", edits + 1));
    const QJsonObject params = m_server.lastParams("zuva_courseware/edit");
    QCOMPARE(params.value("cat_id").toString(), QString("40"));
    QCOMPARE(params.value("courseware_name").toString(), sentName);
    // A missing member also reads as an empty string, so the comparison above cannot tell "not
    // sent" from "sent empty"; this one does.
    QCOMPARE(params.contains("courseware_name"), !sentName.isEmpty());
    QVERIFY(!results.isEmpty() || results.wait(kReplyLimitMs));
    QCOMPARE(results.last().at(3).toString().isEmpty(), !refused);
    QCOMPARE(labelText(row, "labelWarename"), shownName);
    auto* tip = page.findChild<MessageTip*>("requestFailedTip");
    // A tip that was never created counts as not shown, so rows that are not refused pass either
    // way. When this holds for a refused row, the tip exists and the next line may use it.
    QCOMPARE(tip && !tip->isHidden(), refused);
    if (refused) QCOMPARE(tip->tipText(), QString::fromUtf8("名称不可用"));

    // The server's list has the name the row shows; the demo name is put back for the next tests.
    QSignalSpy search(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    // The answer arrives through documentListReady, which the page listens to as well. Its rows
    // are rebuilt from the search result, so `row` must not be used from here on.
    ApiWrapper::instance()->callSearchCourseware(shownName);
    QVERIFY(search.wait(kReplyLimitMs));
    const QVariantList found = search.last().at(1).toList();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().toMap().value("courseware_name").toString(), shownName);
    if (shownName != "Fractions workbook") {
        const int id = found.first().toMap().value("courseware_id").toInt();
        QSignalSpy back(ApiWrapper::instance(), &ApiWrapper::coursewareEditFinished);
        // Ids 40 and 30 are the grade 小五 and the subject 数学 that the row had, so the name is the
        // only thing this edit changes.
        ApiWrapper::instance()->editCourseware(id, 40, 30, "Fractions workbook");
        QVERIFY(back.wait(kReplyLimitMs));
        QVERIFY(back.last().at(3).toString().isEmpty());
    }
}

void TestCourseware::dismissingModifySendsNothing_data() {
    // The values are the object names of the buttons to click, except "escape", which stands for
    // the key.
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "ButtonCancel";
    QTest::newRow("close") << "pushButtonClose";
    QTest::newRow("escape") << "escape";
}

void TestCourseware::dismissingModifySendsNothing() {
    QFETCH(QString, how);
    OvMywareItem row;
    row.setData(record({{"cat_id", 23}, {"tag_id", 30}}));
    const int edits = journal("zuva_courseware/edit");
    bool shown = false;
    whenModalShown([&](QWidget* dialog) {
        shown = true;
        if (how == "escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            child<QAbstractButton>(dialog, qPrintable(how))->click();
        }
    });
    // Returns once the callback has dismissed the dialog. `shown` then proves that there was a
    // dialog to dismiss, since without one the test would also see no edit.
    child<QPushButton>(&row, "pushButtonModify")->click();
    QVERIFY(shown);
    QVERIFY(row.modifyDialog()->isHidden());
    QCOMPARE(row.modifyDialog()->result(), int(QDialog::Rejected));
    // A barrier: an edit sent now is the only one the server sees.
    ApiWrapper::instance()->editCourseware(1, 2, 3);
    QVERIFY(waitForJournal("zuva_courseware/edit", edits + 1));
    // The row's record has the default id 9001, so id 1 shows that the last edit is the one sent
    // here and not one from the dialog.
    QCOMPARE(m_server.lastParams("zuva_courseware/edit").value("courseware_id").toString(), QString("1"));
    QCOMPARE(journal("zuva_courseware/edit"), edits + 1);
}

// The change of grade is not undone on the server, so tests that expect "Fractions workbook" to be
// in 小五 have to run before this one.
void TestCourseware::editResultRelabelsOnlyItsRow() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    OvMywareItem* edited = rowNamed(page, "Fractions workbook");
    OvMywareItem* other = rowNamed(page, "Geometry slides");
    QVERIFY(edited && other);
    const QString otherGrade = labelText(other, "labelPeriod");
    QSignalSpy results(ApiWrapper::instance(), &ApiWrapper::coursewareEditFinished);
    whenModalShown([&](QWidget* dialog) {
        child<QComboBox>(dialog, "comboBoxGrade")->setCurrentIndex(7);
        // 数学 is item 1 here but item 2 in the page's subject filter, because that filter begins
        // with a title item and the dialog's box does not.
        child<QComboBox>(dialog, "comboBoxSubject")->setCurrentIndex(1);
        child<QToolButton>(dialog, "ButtonSave")->click();
    });
    child<QPushButton>(edited, "pushButtonModify")->click();
    QVERIFY(results.wait(kReplyLimitMs));
    QCOMPARE(labelText(edited, "labelPeriod"), QString::fromUtf8("高二"));
    QCOMPARE(labelText(edited, "labelSubject"), QString::fromUtf8("数学"));
    // Every row may hear of an edit result, so the other row's grade is compared with what it
    // showed before.
    QCOMPARE(labelText(other, "labelPeriod"), otherGrade);
    QCOMPARE(labelText(edited, "labelWarename"), QString("Fractions workbook"));
}

// "Geometry slides" is really removed from the shared server, so tests after this one cannot count
// on it.
void TestCourseware::deleteSendsDelAndReloads() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    OvMywareItem* row = rowNamed(page, "Geometry slides");
    QVERIFY(row);
    const int lists = journal(kLists);
    const int repliesBefore = replies.count();
    whenModalShown([&](QWidget* dialog) {
        QCOMPARE(labelText(dialog, "labelHint"), QString::fromUtf8("确定删除选择的课件吗？"));
        child<QToolButton>(dialog, "ButtonOk")->click();
    });
    child<QPushButton>(row, "pushButtonDelete")->click();
    // An absolute count and not a difference: no other test in this class deletes courseware.
    QVERIFY(waitForJournal("zuva_courseware/del", 1));
    QVERIFY(QTest::qWaitFor([&] { return replies.count() > repliesBefore; }, kReplyLimitMs));
    // The deletion leads to exactly one new list request, and the missing row below comes from its
    // reply.
    QCOMPARE(journal(kLists), lists + 1);
    QCOMPARE(page.wareRows().size(), 1);
    QVERIFY(!rowNamed(page, "Geometry slides"));
}

// ---- Preview ----

void TestCourseware::previewShowsBothPagesAndReopensFromTheCache() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    OvMywareItem* row = rowNamed(page, "Fractions workbook");
    QVERIFY(row);
    child<QPushButton>(row, "pushButtonPreview")->click();
    CoursewarePreview* preview = row->preview();
    QVERIFY(preview && preview->isVisible());
    QCOMPARE(labelText(preview, "labelWarename"), QString("Fractions workbook"));
    // Counts the labels in the page area that hold a picture. It is called again after each
    // change, so it looks the labels up afresh every time.
    auto pagesWithPictures = [preview] {
        int pictures = 0;
        for (QLabel* view : child<QWidget>(preview, "widgetWeb")->findChildren<QLabel*>())
            pictures += view->pixmap(Qt::ReturnByValue).isNull() ? 0 : 1;
        return pictures;
    };
    // Both pages share one address: both get the picture.
    QTRY_COMPARE_WITH_TIMEOUT(pagesWithPictures(), 2, kReplyLimitMs);
    QCOMPARE(labelText(preview, "labelPageBg"), QString("1/2"));
    auto* prev = child<QPushButton>(preview, "pushButtonPrev");
    auto* next = child<QPushButton>(preview, "pushButtonNext");
    // The first page has nothing before it and the last nothing after it, so with two pages
    // exactly one of the buttons is enabled at a time.
    QVERIFY(!prev->isEnabled() && next->isEnabled());
    next->click();
    QCOMPARE(labelText(preview, "labelPageBg"), QString("2/2"));
    QVERIFY(prev->isEnabled() && !next->isEnabled());
    child<QPushButton>(preview, "pushButtonClose")->click();
    QVERIFY(!preview->isVisible());

    // Reopened: filled from the cache, back on page 1.
    const int gets = journal("upload/get");
    child<QPushButton>(row, "pushButtonPreview")->click();
    QCOMPARE(row->preview(), preview);
    // Compared without waiting: the pictures are there as soon as the window opens. The unchanged
    // count of "upload/get" below shows that none was fetched again.
    QCOMPARE(pagesWithPictures(), 2);
    QCOMPARE(labelText(preview, "labelPageBg"), QString("1/2"));
    QCOMPARE(journal("upload/get"), gets);
}

void TestCourseware::previewOfOnePageDisablesBothButtons() {
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    PageCourseware page;
    QVERIFY(loadPage(replies, listsBefore));
    QString picture;
    // Takes a picture address from the list reply itself, out of a record whose thumbnails are
    // ready, so the server can deliver it. If several records qualify, the last one wins.
    for (const QVariant& entry : replies.first().at(1).toList())
        if (entry.toMap().value("thumb_status").toInt() == zuva::conversion::kThumbsReady)
            picture = entry.toMap().value("urls").toList().value(0).toString();
    QVERIFY(!picture.isEmpty());
    CoursewarePreview preview;
    // Never given a list: both buttons stay enabled and do nothing.
    QVERIFY(child<QPushButton>(&preview, "pushButtonPrev")->isEnabled());
    QVERIFY(child<QPushButton>(&preview, "pushButtonNext")->isEnabled());
    child<QPushButton>(&preview, "pushButtonNext")->click();
    QCOMPARE(preview.currentPage(), 0);
    // With a single address the page is first and last at once, so both buttons end up disabled.
    // The label and the button are awaited separately.
    preview.setUrlList({picture});
    QTRY_COMPARE_WITH_TIMEOUT(labelText(&preview, "labelPageBg"), QString("1/1"), kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>(&preview, "pushButtonNext")->isEnabled(), kReplyLimitMs);
    QVERIFY(!child<QPushButton>(&preview, "pushButtonPrev")->isEnabled());
}

// ---- Upload ----

QString TestCourseware::uploadedFile(UploadWareDialog& dialog, const QString& name, qint64 size) {
    const QString path = m_folder.filePath(name);
    if (!makeFile(path, size)) return QString();
    // The answer stays in place for later choosers until cleanup() resets it. The lambda holds its
    // own copy of the path, so it remains usable after this function returns.
    FilePicker::setAnswerer([path](const FilePicker::Request&) { return path; });
    // Emits the dialog's own signal in place of a click. The dialog has dealt with the chosen file
    // when this returns, and for a file that is too large that includes the message box being
    // answered.
    emit dialog.showfileDlg();
    return path;
}

void TestCourseware::uploadSizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // The limit is inclusive: 30 * 1024 * 1024 = 31457280 bytes are accepted, and 31457281 are
    // refused.
    QTest::newRow("30 MiB") << qint64(31457280) << true;
    QTest::newRow("one byte more") << qint64(31457281) << false;
}

void TestCourseware::uploadSizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    UploadWareDialog dialog;
    dialog.initUI();
    const int asks = journal("zuva_courseware/upload");
    const int puts = journal("upload/put");
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    QStringList boxTexts;
    // Set up for the refused size only, since an accepted file opens no box that would need an
    // answer.
    if (!accepted) {
        whenModalShown([&](QWidget* box) {
            for (QLabel* label : box->findChildren<QLabel*>()) boxTexts << label->text();
            qobject_cast<QDialog*>(box)->reject();
        });
    }
    const QString path = uploadedFile(dialog, "big.pptx", size);
    QVERIFY(!path.isEmpty());
    if (accepted) {
        QCOMPARE(dialog.filePath(), path);
        QVERIFY(finished.wait(kReplyLimitMs));
        QCOMPARE(journal("upload/put"), puts + 1);
        QVERIFY(!dialog.fileUrl().isEmpty());
        QCOMPARE(dialog.progressText(), QString("100%"));
        // The bar counts in bytes, so its maximum is the file's size and not 100.
        QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->maximum(), int(size));
    } else {
        QVERIFY2(boxTexts.contains(QString::fromUtf8("请选择小于30M的课件")), qPrintable(boxTexts.join('|')));
        QVERIFY(dialog.filePath().isEmpty());
        QVERIFY(child<QLineEdit>(&dialog, "lineEditPath")->text().isEmpty());
        // The file is refused before the server is asked for anything.
        QCOMPARE(journal("zuva_courseware/upload"), asks);
    }
}

void TestCourseware::uploadAddsNameGradeSubjectAndSize() {
    // This value comes back as oct_id in the request checked at the end.
    ApiWrapper::instance()->setTempOctId("0");
    UploadWareDialog dialog;
    dialog.initUI();
    dialog.show();
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    QSignalSpy added(ApiWrapper::instance(), &ApiWrapper::coursewareAddFinished);
    const QString path = uploadedFile(dialog, "lesson.final.pptx", 4096);
    // The name box shows the full file name, while the request below carries "lesson.final": only
    // the last suffix is cut off, and the inner dot stays.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditName")->text(), QString("lesson.final.pptx"));
    QVERIFY(finished.wait(kReplyLimitMs));
    // Position 8, 高三, is sent as cat_id 24, and position 5, 艺术, as tag_id 35.
    child<QComboBox>(&dialog, "comboBoxGrade")->setCurrentIndex(8);
    child<QComboBox>(&dialog, "comboBoxSubject")->setCurrentIndex(5);
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxGrade")->currentText(), QString::fromUtf8("高三"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxSubject")->currentText(), QString::fromUtf8("艺术"));
    // No classroom is open: the file is not announced to a room, and the log says so.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no classroom open.*lesson\\.final\\.pptx"));
    child<QToolButton>(&dialog, "ButtonUpload")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(added.wait(kReplyLimitMs));
    QCOMPARE(added.first().first().toString(), QString());
    const QJsonObject params = m_server.lastParams("zuva_courseware/add");
    QCOMPARE(params.value("courseware_name").toString(), QString("lesson.final"));
    QCOMPARE(params.value("cat_id").toString(), QString("24"));
    QCOMPARE(params.value("tag_id").toString(), QString("35"));
    QCOMPARE(params.value("file_size").toString(), QString("4096"));
    // The address that uploadFinished delivered goes into the add request unchanged.
    QCOMPARE(params.value("courseware_url").toString(), finished.first().at(1).toString());
    QCOMPARE(params.value("oct_id").toString(), QString("0"));
}

void TestCourseware::okWaitsForAFinishedUpload_data() {
    QTest::addColumn<bool>("failPut");
    QTest::newRow("before the end") << false;
    QTest::newRow("failed transfer") << true;
}

void TestCourseware::okWaitsForAFinishedUpload() {
    QFETCH(bool, failPut);
    // Set before the file is picked, because picking it starts the transfer.
    if (failPut) QVERIFY(m_server.webFault(QJsonObject{{"call", "upload/put"}, {"mode", "refuse"}}));
    UploadWareDialog dialog;
    dialog.initUI();
    dialog.show();
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    const int adds = journal("zuva_courseware/add");
    uploadedFile(dialog, "early.pptx", 2048);
    child<QComboBox>(&dialog, "comboBoxGrade")->setCurrentIndex(0);
    child<QComboBox>(&dialog, "comboBoxSubject")->setCurrentIndex(0);
    auto* ok = child<QToolButton>(&dialog, "ButtonUpload");
    // No events have been processed since the file was picked, so the transfer cannot have
    // finished. Grade and subject are chosen, which leaves the missing upload as the reason why
    // the dialog stays open.
    ok->click();
    QVERIFY(dialog.isVisible());
    QVERIFY(finished.wait(kReplyLimitMs));
    // An empty address in the second argument marks a failed transfer.
    QCOMPARE(finished.first().at(1).toString().isEmpty(), failPut);
    ok->click();
    QCOMPARE(dialog.isVisible(), failPut);
    if (failPut) {
        QVERIFY(dialog.fileUrl().isEmpty());
        // An edit sent as a marker, as in dismissingModifySendsNothing: once it is in the journal,
        // an add sent by the earlier clicks would have been counted too.
        const int edits = journal("zuva_courseware/edit");
        ApiWrapper::instance()->editCourseware(1, 2, 3);
        QVERIFY(waitForJournal("zuva_courseware/edit", edits + 1));
        QCOMPARE(journal("zuva_courseware/add"), adds);
    } else {
        QVERIFY(waitForJournal("zuva_courseware/add", adds + 1));
    }
}

void TestCourseware::cancelledTransferStaysOutOfTheReopenedDialog() {
    UploadWareDialog dialog;
    dialog.initUI();
    dialog.show();
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    const QString path = uploadedFile(dialog, "cancelled.pptx", 1 << 20);
    child<QToolButton>(&dialog, "ButtonCancel")->click();
    QVERIFY(!dialog.isVisible());
    // Reopened before any events are processed, so the result of the cancelled transfer arrives
    // while the dialog is already in use again.
    dialog.initUI();
    dialog.show();
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.first().first().toString(), path);
    // Cancelling closes the dialog but does not stop the transfer: it ends well and has an
    // address. The checks below show that the dialog takes over neither that address nor its
    // progress.
    QVERIFY(!finished.first().at(1).toString().isEmpty());
    QVERIFY(dialog.fileUrl().isEmpty());
    QVERIFY(dialog.progressText().isEmpty());
    QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->value(), 0);
    QVERIFY(child<QLineEdit>(&dialog, "lineEditPath")->text().isEmpty());
}

void TestCourseware::emptyFileCanBeAdded() {
    UploadWareDialog dialog;
    dialog.initUI();
    dialog.show();
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    QSignalSpy added(ApiWrapper::instance(), &ApiWrapper::coursewareAddFinished);
    uploadedFile(dialog, "empty.pptx", 0);
    QVERIFY(finished.wait(kReplyLimitMs));
    QVERIFY(!finished.first().at(1).toString().isEmpty());
    // With no bytes to send, a share of the size cannot be worked out by division; the dialog is
    // still expected to show a complete upload.
    QCOMPARE(dialog.progressText(), QString("100%"));
    child<QComboBox>(&dialog, "comboBoxGrade")->setCurrentIndex(1);
    child<QComboBox>(&dialog, "comboBoxSubject")->setCurrentIndex(1);
    child<QToolButton>(&dialog, "ButtonUpload")->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(added.wait(kReplyLimitMs));
    const QJsonObject params = m_server.lastParams("zuva_courseware/add");
    QCOMPARE(params.value("courseware_name").toString(), QString("empty"));
    QCOMPARE(params.value("file_size").toString(), QString("0"));
}

// ---- Rebuilds ----

void TestCourseware::listReplyClosesTheRowsWindows_data() {
    // The values are the row's buttons that open the windows.
    QTest::addColumn<QString>("window");
    QTest::newRow("modify") << "pushButtonModify";
    QTest::newRow("delete") << "pushButtonDelete";
    QTest::newRow("notice") << "pushButtonDownlo";
    QTest::newRow("preview") << "pushButtonPreview";
}

void TestCourseware::listReplyClosesTheRowsWindows() {
    QFETCH(QString, window);
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    const int listsBefore = journal(kLists);
    // The notice would stay long enough that only the rebuild can close it.
    PageCourseware page(nullptr, PageCourseware::Timings{kReplyLimitMs * 2});
    QVERIFY(loadPage(replies, listsBefore));
    // Turns null when the row is destroyed, which is what the test waits for further down.
    QPointer<OvMywareItem> row = rowNamed(page, "Fractions workbook");
    QVERIFY(row);
    const QVariantList fresh{record({{"courseware_name", "fresh"}})};
    bool rebuilt = false;
    bool closedByRebuild = false;
    QPointer<QWidget> opened;
    // Delivers a new list while the window is open, for the modal ones from inside their own event
    // loop. The window must be hidden by the time emit returns, yet still exist, because it is
    // asked for its state right afterwards. The row itself may go later.
    auto rebuild = [&](QWidget* open) {
        opened = open;
        emit ApiWrapper::instance()->documentListReady(QString(), fresh);
        rebuilt = true;
        closedByRebuild = open->isHidden();
    };
    // The preview is not modal, so its click returns at once and rebuild is called directly below.
    // The notice appears only after the download has ended, hence the long limit.
    if (window != "pushButtonPreview") whenModalShown(rebuild, kReplyLimitMs);
    child<QPushButton>(row, qPrintable(window))->click();
    if (window == "pushButtonPreview") {
        QVERIFY(row->preview()->isVisible());
        rebuild(row->preview());
    } else if (window == "pushButtonDownlo") {
        // This click returns before the download is done, so the notice and the rebuild are still
        // to come. For the edit and delete windows both are over when click() returns.
        QTRY_VERIFY_WITH_TIMEOUT(rebuilt, kReplyLimitMs);
    }
    QVERIFY(rebuilt);
    QVERIFY(closedByRebuild);
    // The row is removed through the event loop and not during the reply, so this has to wait.
    QTRY_VERIFY(row.isNull());
    // The row's windows went with it.
    QVERIFY(opened.isNull());
    QCOMPARE(page.wareRows().size(), 1);
    QCOMPARE(labelText(page.wareRows().first(), "labelWarename"), QString("fresh"));
    QVERIFY(!QApplication::activeModalWidget());
}

int main(int argc, char** argv) {
    return runTestClassInFolders<QApplication, TestCourseware>(argc, argv, ClientTestFolders::OwnConfigHome);
}

#include "tst_courseware.moc"
