// The classroom's document list, its page images and the document file against the local web and
// document services, with teacher1 signed on through the process-wide web API client; the journal
// shows what reached the server.
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "../../widgets/demoschoolsession.h"
#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "doctestsupport.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/opdocument.h"
#include "room/ppt/zvapiwrapper.h"
#include "wapper/apiwrapperprivate.h"

using namespace doctest;

namespace {

// A lesson of teacher1 whose class has one shared file: the address of "Fractions workbook".
const char kSharedClass[] = "1004";
// One of teacher1's lessons without shared files.
const char kUnsharedClass[] = "1006";

// Gives the first record with this title, or -1 when none has it. Tests look records up by title
// because the uploads they make can shift positions. For a missing title the -1 can go straight
// into shareStatus, which answers 0 for it.
int indexOfTitle(const DocumentManager& list, const QString& title) {
    for (int i = 0; i < list.listSize(); ++i)
        if (list.docTitle(i) == title) return i;
    return -1;
}

// Writes the class into the process-wide room info, so the change outlasts the calling test until
// init() sets the shared class again. An empty id stands for being in no class.
void joinClass(const QString& octId) {
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", "room65"}, {"oct_id", octId}}, false);
}

// What the list emitted, in order.
struct ListEvents {
    // Tests compare these strings literally. A state entry holds the record index and then the
    // state, so "state 0 7" is record 0 entering state 7.
    QStringList events;
    // The lambdas keep a pointer to this object while the list is their connection context, so a
    // ListEvents must stay at its address, uncopied, as long as the list may emit. Signals emitted
    // before it is built are not recorded.
    explicit ListEvents(DocumentManager& list) {
        QObject::connect(&list, &DocumentManager::listChanged, &list, [this] { events << "list"; });
        QObject::connect(&list, &DocumentManager::stopTimerReady, &list, [this] { events << "stop"; });
        QObject::connect(&list, &DocumentManager::stateChanged, &list,
                         [this](int index, int state) { events << QString("state %1 %2").arg(index).arg(state); });
        QObject::connect(&list, &DocumentManager::docAdded, &list,
                         [this](const QString& id) { events << "added " + id; });
        QObject::connect(&list, &DocumentManager::docOpened, &list, [this] { events << "opened"; });
    }
};

// The list and then the class's shared files; the shared list that arrives first changes nothing
// visible, so the test waits for both replies.
void selectAll(DocumentManager& list) {
    // Both spies must exist before select(), since a spy counts just the emissions made after its
    // creation. They listen to the shared client and not to this list, so they tell that replies
    // arrived and not what the list made of them.
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    QSignalSpy shared(ApiWrapper::instance(), &ApiWrapper::getFileShareList);
    list.select();
    // On a timeout the macro records the failure and returns from this helper, not from the
    // calling test, so the caller's next checks still run.
    QTRY_VERIFY_WITH_TIMEOUT(!replies.isEmpty() && !shared.isEmpty(), kReplyLimitMs);
}

// Records as the web API delivers them, handed to the list as the dialog's fetch does.
void setRecords(DocumentManager& list, const QVariantList& records) {
    // Feeds the list without a request, so a test can use records the web service does not hold. A
    // record's position in the argument becomes its index in the list.
    list.privatePart()->onGetDocList(QString(), records);
}

}  // namespace

// QtTest runs the private slots in declaration order, with initTestCase() once and init() and
// cleanup() around each test function and data row. Server, sign-on and class are shared between
// tests, while each test builds its own list, view model or document. Effects on the server carry
// over, so journal counts are compared with a count taken earlier in the same test.
class TestDocumentList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectFillsListAndSharedFiles();
    void failedOrForeignFetchesLeaveTheList();
    void addUploadsAndReachesTheLibrary();
    void refusedUploadIsMarkedFailed();
    void shareAndRemove();
    void kindTable_data();
    void kindTable();
    void openNeedsAWebAddress();
    void urlLessThanOrdersByPageNumber_data();
    void urlLessThanOrdersByPageNumber();
    void thumbnailsSortOrAskForConversion();
    void conversionResults();
    void viewModelStoresAndAnnounces();
    void documentFileTypes_data();
    void documentFileTypes();
    void documentFileConverts();
    void documentFileBoundEndsAsFailure();

private:
    bool makeFixtures();
    // A file put into the store through the web API client: its address.
    QString storeFile(const QString& path);

    LocalWebServer m_server;
    QTemporaryDir m_dir;
    // Empty until makeFixtures() has succeeded, which makes it the mark of finished work as well
    // as the folder's path.
    QString m_fixtures;
};

// The server has to be started first, because configureDocuments() takes its address. An error
// text here fails the setup, and QtTest then skips the test functions.
void TestDocumentList::initTestCase() {
    const QString error = startAndSignOn(m_server, "teacher1", "orvaneTeach1");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    configureDocuments(m_server.apiUrl());
}

// Undoes the class changes of tests that join another class or none.
void TestDocumentList::init() { joinClass(kSharedClass); }

// Runs after a failed test too, so a fault set before a failing check cannot reach the next test.
void TestDocumentList::cleanup() { m_server.clearWebFaults(); }

bool TestDocumentList::makeFixtures() {
    if (!m_fixtures.isEmpty()) return true;
    const QString folder = m_dir.filePath("fixtures");
    // execute() blocks until the script ends and returns its exit code, or a negative value if it
    // cannot start or crashes; each nonzero result counts as failure.
    if (!QDir().mkpath(folder) || QProcess::execute("/usr/bin/python3", {ORVANE_DOCS_FIXTURE_SCRIPT, folder}) != 0)
        return false;
    // Set last, so that after a failed run the next call tries again instead of using a
    // half-filled folder.
    m_fixtures = folder;
    return true;
}

// Waits for the upload's finish signal and takes the address from its second argument. On a
// timeout it returns an empty string, which callers must check before using the address.
QString TestDocumentList::storeFile(const QString& path) {
    QSignalSpy done(ApiWrapper::instance(), &ApiWrapper::justUploadFinished);
    ApiWrapper::instance()->uploadDocument(path, "pdf", true);
    if (!done.wait(kReplyLimitMs)) return QString();
    return done.first().value(1).toString();
}

void TestDocumentList::selectFillsListAndSharedFiles() {
    DocumentManager list;
    QSignalSpy changed(&list, &DocumentManager::listChanged);
    selectAll(list);
    const int workbook = indexOfTitle(list, "Fractions workbook");
    const int slides = indexOfTitle(list, "Geometry slides");
    QVERIFY(workbook >= 0 && slides >= 0);
    QVERIFY(list.listSize() >= 2);
    // Shared with the class by its address, whatever the record's own mark says.
    QCOMPARE(list.shareStatus(workbook), 2);
    QCOMPARE(list.shareStatus(slides), 2);  // the seed gives both one address
    // The share mark follows the record's current address: once this record points to a file that
    // is not in the class's shared list, its status falls from 2 to 0 without a new fetch.
    list.privatePart()->setValue(slides, "courseware_url", m_server.apiUrl() + "/files/own.pptx");
    QCOMPARE(list.shareStatus(slides), 0);
    // An index just below or just past the list gets the answer of an unshared record.
    QCOMPARE(list.shareStatus(-1), 0);
    QCOMPARE(list.shareStatus(list.listSize()), 0);
    QVERIFY(!list.docH5Url(workbook).isEmpty());
    QCOMPARE(list.getThumbUrls(list.docUrl(workbook)).size(), 2);
    // The two numbers are separate. State 0 is also what a refused upload ends in, with status id
    // 7, so the status id is needed to tell a stored document from a failed one.
    QCOMPARE(list.getStatusId(workbook), 6);
    QCOMPARE(list.getState(workbook), 0);
    QCOMPARE(list.getDocTitle(list.docUrl(slides)), QString("Geometry slides"));
    QVERIFY(list.getDocTitle("http://nowhere/x.pptx").isEmpty());
}

void TestDocumentList::failedOrForeignFetchesLeaveTheList() {
    DocumentManager list;
    QSignalSpy changed(&list, &DocumentManager::listChanged);
    selectAll(list);
    const int size = list.listSize();
    // Counted after the first load has settled, so one further listChanged from a reply that
    // should be ignored would show up in the comparison at the end.
    const int emitted = changed.size();
    QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    QSignalSpy shared(ApiWrapper::instance(), &ApiWrapper::getFileShareList);

    QVERIFY(m_server.webFault({{"call", "zuva_courseware/lists"}, {"mode", "refuse"}}));
    ApiWrapper::instance()->callDocumentList(30);  // the courseware dialog's poll
    QVERIFY(replies.wait(kReplyLimitMs));
    QCOMPARE(replies.last().at(0).toString(), QString("error"));
    m_server.clearWebFaults();
    // The request names another object as its requester. Its reply holds one record, and the list
    // has at least two, so taking it over would change the size checked below.
    QObject libraryPage;
    ApiWrapper::instance()->callDocumentList(1, &libraryPage);
    QVERIFY(replies.wait(kReplyLimitMs));
    QCOMPARE(replies.last().at(1).toList().size(), 1);
    // Shared lists of another class, or of none, are another lesson's.
    ApiWrapper::instance()->callClientFileShareList("1006");
    QVERIFY(shared.wait(kReplyLimitMs));
    // With no class joined, the room's id and the signal's id are both empty and therefore equal.
    // This checks that an empty id is turned down in its own right and not just by a mismatch.
    joinClass(QString());
    emit ApiWrapper::instance()->getFileShareList(QString(), {QVariantMap{{"file_url", list.docUrl(1)}}});

    QCOMPARE(list.listSize(), size);
    QCOMPARE(changed.size(), emitted);
    QCOMPARE(list.shareStatus(indexOfTitle(list, "Fractions workbook")), 2);
}

void TestDocumentList::addUploadsAndReachesTheLibrary() {
    DocumentManager list;
    ListEvents seen(list);
    const QByteArray bytes(200000, 'p');
    const QString path = writeFile(m_dir.filePath("my file+notes.final.pptx"), bytes);
    QVERIFY(!path.isEmpty());
    list.add(path, true);
    // No event loop has run since add(), so these three events are emitted inside the call, before
    // the server can answer. The new record goes in at index 0.
    QCOMPARE(seen.events, (QStringList{"list", "stop", "state 0 1"}));
    // Space and plus become underscores and only the last suffix is cut: "my
    // file+notes.final.pptx" gives "my_file_notes.final".
    QCOMPARE(list.docTitle(0), QString("my_file_notes.final"));
    QCOMPARE(list.getUploadTotal(0), bytes.size());
    QCOMPARE(list.getState(0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(list.getState(0), 5, kReplyLimitMs);

    QStringList states = seen.events.filter("state 0 ");
    // Removing duplicates keeps each first occurrence, so a state may be reported repeatedly
    // during the upload while the order of first arrival, 1 to 5, is still checked.
    states.removeDuplicates();
    QCOMPARE(states, (QStringList{"state 0 1", "state 0 2", "state 0 3", "state 0 4", "state 0 5"}));
    QCOMPARE(seen.events.last(), QString("list"));
    QCOMPARE(list.getUploaded(0), bytes.size());
    const QJsonObject params = m_server.lastParams("zuva_courseware/add");
    QCOMPARE(params.value("courseware_url").toString(), list.docUrl(0));
    QCOMPARE(params.value("courseware_name").toString(), QString("my_file_notes.final"));
    // The size must be sent as JSON text: toString() on a JSON number yields an empty string,
    // which would not equal "200000".
    QCOMPARE(params.value("file_size").toString(), QString::number(bytes.size()));
    QVERIFY(list.privatePart()->value(0, "courseware_id").toInt() > 0);
    QCOMPARE(list.privatePart()->value(0, "file_md5").toString(), QString::fromLatin1(md5Hex(bytes)));

    // The file reached the store where its address says.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(list.docUrl(0))));
    QSignalSpy got(reply, &QNetworkReply::finished);
    QVERIFY(got.wait(kReplyLimitMs));
    QCOMPARE(reply->readAll(), bytes);
    delete reply;
}

void TestDocumentList::refusedUploadIsMarkedFailed() {
    DocumentManager list;
    ListEvents seen(list);
    QVERIFY(m_server.webFault({{"call", "upload/put"}, {"mode", "refuse"}}));
    // The journal also holds the calls of earlier tests, so the absence of a library entry is
    // shown by an unchanged count and not by zero.
    const int adds = m_server.journalCount("zuva_courseware/add");
    list.add(writeFile(m_dir.filePath("refused.pdf"), "pdf bytes"));
    // The first 0 is the record's index and the second its state. The upload stops before states 3
    // and 4, leaves the address empty and never registers the document in the library.
    QTRY_VERIFY_WITH_TIMEOUT(seen.events.contains("state 0 0"), kReplyLimitMs);
    QCOMPARE(seen.events.last(), QString("list"));
    QCOMPARE(list.getStatusId(0), 7);
    QCOMPARE(list.getState(0), 0);
    QVERIFY(list.docUrl(0).isEmpty());
    QVERIFY(!seen.events.contains("state 0 3") && !seen.events.contains("state 0 4"));
    QCOMPARE(m_server.journalCount("zuva_courseware/add"), adds);
}

void TestDocumentList::shareAndRemove() {
    joinClass(kUnsharedClass);
    DocumentManager list;
    QSignalSpy changed(&list, &DocumentManager::listChanged);
    selectAll(list);
    const int slides = indexOfTitle(list, "Geometry slides");
    // Both seeded documents have one address: the share answer marks the first record holding it.
    list.privatePart()->setValue(slides, "courseware_url", m_server.apiUrl() + "/files/slides65.pptx");
    QSignalSpy shared(ApiWrapper::instance(), &ApiWrapper::fileShared);
    list.share(slides);
    // Status 1 is set inside share(), while the answer is pending. Success turns it into 2 and a
    // refusal takes it back to 0.
    QCOMPARE(list.shareStatus(slides), 1);
    QVERIFY(shared.wait(kReplyLimitMs));
    QCOMPARE(list.shareStatus(slides), 2);
    QCOMPARE(m_server.lastParams("client/file_share").value("oct_id").toString(), QString(kUnsharedClass));

    QVERIFY(m_server.webFault({{"call", "client/file_share"}, {"mode", "status"}, {"status", 1}, {"error", "no"}}));
    const int workbook = indexOfTitle(list, "Fractions workbook");
    list.privatePart()->setValue(workbook, "courseware_url", "http://127.0.0.1:9/other.pdf");
    list.share(workbook);
    QVERIFY(shared.wait(kReplyLimitMs));
    QCOMPARE(list.shareStatus(workbook), 0);
    m_server.clearWebFaults();

    // A refused removal keeps the record in state 8; an accepted one takes it out.
    QSignalSpy removed(ApiWrapper::instance(), &ApiWrapper::documentRemoveFinished);
    QVERIFY(m_server.webFault({{"call", "zuva_courseware/del"}, {"mode", "status"}, {"status", 1}, {"error", "no"}}));
    const int before = changed.size();
    const int size = list.listSize();
    list.remove(slides);
    QVERIFY(removed.wait(kReplyLimitMs));
    QCOMPARE(list.getState(slides), 8);
    QCOMPARE(list.listSize(), size);
    QCOMPARE(changed.size(), before);
    m_server.clearWebFaults();
    // The same index still fits because the refused removal left the record in place, and state 8
    // does not block a second attempt.
    list.remove(slides);
    QVERIFY(removed.wait(kReplyLimitMs));
    QCOMPARE(list.listSize(), size - 1);
    QCOMPARE(changed.size(), before + 1);
    QCOMPARE(indexOfTitle(list, "Geometry slides"), -1);
}

void TestDocumentList::kindTable_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::newRow(".PPTX") << "http://h/a.PPTX"
                           << ""
                           << "ppt";
    QTest::newRow(".key") << "http://h/a.key"
                          << ""
                          << "ppt";
    QTest::newRow(".JPEG") << "http://h/a.JPEG"
                           << ""
                           << "img";
    QTest::newRow(".XLSX") << "http://h/a.XLSX"
                           << ""
                           << "xls";
    QTest::newRow(".docx") << "http://h/a.docx"
                           << ""
                           << "doc";
    QTest::newRow(".pdf") << "http://h/a.pdf"
                          << ""
                          << "pdf";
    // With no web address the kind comes from the local path, which covers a document that has not
    // been uploaded yet.
    QTest::newRow("local path") << ""
                                << "/tmp/x.tiff"
                                << "img";
    QTest::newRow("no dot") << "nodot"
                            << ""
                            << "";
}

void TestDocumentList::kindTable() {
    QFETCH(QString, url);
    QFETCH(QString, path);
    DocumentManager list;
    setRecords(list, {QVariantMap{{"courseware_url", url}, {"_DMP_localPath", path}}});
    QTEST(list.docType(0), "kind");
}

// A record without a web page cannot be shown yet, so open() emits nothing and keeps the command
// and the animation flag in the record. A conversion result arriving later finds "open" there and
// shows the document, as conversionResults() checks.
void TestDocumentList::openNeedsAWebAddress() {
    DocumentManager list;
    setRecords(list,
               {QVariantMap{{"courseware_url", "http://h/none.pptx"}, {"change_url", ""}},
                QVariantMap{{"courseware_url", "http://h/two.pptx"}, {"change_url", QStringList{"http://h/p", "x"}}}});
    // Attached after the records are set, so the list event of that step does not appear in the
    // comparisons.
    ListEvents seen(list);
    list.open(0, true);
    QVERIFY(seen.events.isEmpty());
    QCOMPARE(list.privatePart()->value(0, "_DMP_cmd").toString(), QString("open"));
    QCOMPARE(list.privatePart()->value(0, "_DMP_animation").toBool(), true);
    list.open(1);
    // Here the state change comes first; when a conversion result opens the record, it follows
    // "added" and "opened". The first entry of change_url serves as the web page and the second
    // does not.
    QCOMPARE(seen.events, (QStringList{"state 1 7", "added http://h/two.pptx", "opened"}));
    QCOMPARE(list.docH5Url(1), QString("http://h/p"));
    QCOMPARE(list.getPageInfo("http://h/two.pptx"),
             (QVariantMap{
                 {"pageType", "document"}, {"DocURL", "http://h/two.pptx"}, {"H5URL", "http://h/p"}, {"DocName", ""}}));
    QVERIFY(list.getPageInfo("http://h/other").isEmpty());
}

// Page images must follow their page numbers. As text "10.jpg" would sort before "2.jpg".
void TestDocumentList::urlLessThanOrdersByPageNumber_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::newRow("2 before 10") << "r/2.jpg"
                                 << "r/10.jpg" << true;
    QTest::newRow("10 after 2") << "r/10.jpg"
                                << "r/2.jpg" << false;
    QTest::newRow("JPG counts 0") << "r/page.JPG"
                                  << "r/2.jpg" << true;
    QTest::newRow("png counts 0") << "r/cover.png"
                                  << "r/1.jpg" << true;
    // The number does not fit a 32-bit int, whose maximum is 2147483647, so it counts as 0 and
    // sorts before page 1.
    QTest::newRow("too many digits count 0") << "r/99999999999.jpg"
                                             << "r/1.jpg" << true;
    // Equal numbers must give false whatever the folders are, since a sort needs a strict order in
    // which neither element precedes the other.
    QTest::newRow("equal") << "a/3.jpg"
                           << "b/3.jpg" << false;
}

void TestDocumentList::urlLessThanOrdersByPageNumber() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(urlLessThan(a, b), "less");
    // A priority may be a number or text: 1 sorts before "2". An entry with priority 1 does not
    // sort before one that has none. These two checks do not depend on the data row.
    QVERIFY(caseMediaLessThan(QVariantMap{{"priority", 1}}, QVariantMap{{"priority", "2"}}));
    QVERIFY(!caseInsensitiveLessThan(QVariantHash{{"priority", 1}}, QVariantHash{}));
}

void TestDocumentList::thumbnailsSortOrAskForConversion() {
    DocumentManager list(nullptr, shortPolls());
    setRecords(list,
               {QVariantMap{{"courseware_url", "http://h/a.pptx"}, {"urls", QStringList{"r/p10.jpg", "r/p2.jpg"}}},
                QVariantMap{{"courseware_url", "http://127.0.0.1:9/b.pdf"}, {"file_md5", "abc"}}});
    QSignalSpy thumbs(&list, &DocumentManager::thumbReady);
    // Taken before both requests. A final count of one more shows that the first document, which
    // already has page images, was answered without a conversion.
    const int asks = m_server.journalCount("docs/transfer");
    list.makeThumList("http://h/a.pptx");
    QCOMPARE(thumbs.size(), 1);
    // The page number is read behind the letter as well: p2 comes before p10.
    QCOMPARE(thumbs.at(0).at(1).toStringList(), (QStringList{"r/p2.jpg", "r/p10.jpg"}));

    QSignalSpy results(list.privatePart()->conversionClient(), &ZvDocNetworkHandle::convertPptRestult);
    list.makeThumList("http://127.0.0.1:9/b.pdf");
    QVERIFY(results.wait(kReplyLimitMs));
    QCOMPARE(m_server.journalCount("docs/transfer"), asks + 1);
    const QJsonObject params = m_server.lastParams("docs/transfer");
    QCOMPARE(params.value("target_type").toString(), QString("jpg"));
    QCOMPARE(params.value("md5").toString(), QString("abc"));
    QVERIFY(!params.contains("transform_type"));
    // A failed page-image conversion is dropped.
    QCOMPARE(thumbs.size(), 1);
}

void TestDocumentList::conversionResults() {
    DocumentManager list;
    QSignalSpy lists(ApiWrapper::instance(), &ApiWrapper::documentListReady);
    ApiWrapper::instance()->callSearchCourseware("Geometry slides");
    QVERIFY(lists.wait(kReplyLimitMs));
    const QVariantMap slides = lists.last().at(1).toList().value(0).toMap();
    const QString url = slides.value("courseware_url").toString();
    QVERIFY(!url.isEmpty());
    // Leaves a single record, at index 0, that carries a real courseware id, so the saves below
    // have an entry in the service to change.
    setRecords(list, {slides});
    ListEvents seen(list);
    QSignalSpy thumbs(&list, &DocumentManager::thumbReady);
    // The results are handed straight to the slot, without a conversion running. Its last argument
    // tells the kind of result: 0 stands for page images, while 1 and 2 are handled as a web page.
    DocumentManagerPrivate* d = list.privatePart();

    // Page images: sorted, stored as "urls", saved after the web address.
    const int saves = m_server.journalCount("zuva_courseware/change");
    d->onConvertPptRestult("http://h/unknown.pptx", true, {"u/1.jpg"}, 0);  // saves nothing
    d->onConvertPptRestult(url, true, {"r/10.jpg", "r/2.jpg"}, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("zuva_courseware/change"), saves + 1, kReplyLimitMs);
    QCOMPARE(list.getThumbUrls(url), (QStringList{"r/2.jpg", "r/10.jpg"}));
    QCOMPARE(thumbs.size(), 1);
    // The saved text is the web address followed by the page images, joined with bars. It starts
    // with a bar here because there is no web address yet; the next save fills that first place.
    QCOMPARE(m_server.lastParams("zuva_courseware/change").value("url").toString(), QString("|r/2.jpg|r/10.jpg"));
    QVERIFY(seen.events.filter("state").isEmpty());

    // A web page: the first address, saved; opened records are shown.
    d->setValue(0, "_DMP_cmd", "open");
    d->onConvertPptRestult(url, true, {"http://h/page.html"}, 1);
    QCOMPARE(seen.events, (QStringList{"added " + url, "opened", "state 0 7"}));
    QCOMPARE(list.docH5Url(0), QString("http://h/page.html"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("zuva_courseware/change"), saves + 2, kReplyLimitMs);
    QCOMPARE(m_server.lastParams("zuva_courseware/change").value("url").toString(),
             QString("http://h/page.html|r/2.jpg|r/10.jpg"));
    QCOMPARE(m_server.lastParams("zuva_courseware/change").value("courseware_id").toString(),
             slides.value("courseware_id").toString());

    // Failures: a web page still shows the record, page images change nothing.
    seen.events.clear();
    d->onConvertPptRestult(url, false, {}, 2);
    d->onConvertPptRestult(url, false, {}, 0);
    QCOMPARE(seen.events, QStringList{"state 0 7"});
    QCOMPARE(thumbs.size(), 1);
}

void TestDocumentList::viewModelStoresAndAnnounces() {
    // A student (signed on as teacher here, so the model is checked through its own signals).
    DocumentViewModel model;
    QSignalSpy added(&model, &DocumentViewModel::docAdded);
    QSignalSpy changed(&model, &DocumentViewModel::docChanged);
    // The text is split at the bars and empty parts are dropped, so "a|b||c" gives three
    // addresses.
    model.add("d1", {{"docId", "d1"}, {"thumbUrls", "a|b||c"}});
    QCOMPARE(added.size(), 1);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.thumbUrls("d1"), (QStringList{"a", "b", "c"}));
    // On a first add, a page without a step is not enough for docChanged; d3 below has both and is
    // announced.
    model.add("d2", {{"docId", "d2"}, {"page", 3}});
    QCOMPARE(changed.size(), 0);
    model.add("d3", {{"docId", "d3"}, {"page", 3}, {"step", 1}});
    QCOMPARE(changed.size(), 1);
    int page = 0, step = 0;
    QVERIFY(model.getPageInfo("d3", page, step));
    QCOMPARE(page, 3);
    QCOMPARE(step, 1);
    // Adding a known id replaces its whole record. The earlier page and step are gone, and
    // docChanged is emitted although the new record has neither, unlike the first add of d1.
    model.add("d3", {{"docId", "d3"}});
    QCOMPARE(changed.size(), 2);
    QVERIFY(!model.getPageInfo("d3", page, step));
    // Both outputs are overwritten on failure too, so a caller never keeps the values 3 and 1 from
    // the earlier call.
    QCOMPARE(page, -1);
    QCOMPARE(step, -1);
    QVERIFY(model.thumbUrls("none").isEmpty());
    QVERIFY(model.h5Url("none").isEmpty());
}

void TestDocumentList::documentFileTypes_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("type");
    QTest::newRow(".PPTX") << "http://h/a.PPTX" << 1;
    QTest::newRow(".doc") << "http://h/a.doc" << 2;
    QTest::newRow(".xlsx") << "http://h/a.xlsx" << 3;
    QTest::newRow(".pdf") << "http://h/a.pdf" << 4;
    QTest::newRow(".jpeg") << "http://h/a.jpeg" << 5;
    QTest::newRow(".txt") << "http://h/a.txt" << 0;
    QTest::newRow("no dot") << "nodot" << 0;
}

void TestDocumentList::documentFileTypes() {
    QFETCH(QString, url);
    OpDocument document;
    document.setRemoteFile("a", url);
    QTEST(document.type(), "type");
    // The same object is reused to show that the local file replaces the type found from the
    // remote address. The name loses only its last suffix.
    document.setLocalFile("/tmp/report.final.docx");
    QCOMPARE(document.name(), QString("report.final"));
    QCOMPARE(document.type(), 2);
}

void TestDocumentList::documentFileConverts() {
    QVERIFY(makeFixtures());
    OpDocument document;
    QVERIFY(!document.open());  // no address
    const QString url = storeFile(m_fixtures + "/paper.pdf");
    QVERIFY(!url.isEmpty());
    document.setRemoteFile("paper", url);
    QSignalSpy finished(&document, &OpDocument::convertFinished);
    // open() returns false although it has just started a conversion; true means the pages are
    // already there. isBusy() separates this case from the missing address above.
    QVERIFY(!document.open());
    QVERIFY(document.isBusy());
    QVERIFY(!document.open());  // busy
    // Another address's answer changes nothing.
    emit ZvApiWrapper::instance()->documentCovertResult(true, url + "x", "paper", {"x/1.jpg"}, QString());
    QVERIFY(document.isBusy());
    QVERIFY(finished.wait(kConversionLimitMs));
    // One signal for the whole run shows that neither the second open() nor the answer for the
    // other address ended the conversion a further time.
    QCOMPARE(finished.size(), 1);
    QVERIFY(document.result());
    QCOMPARE(document.pages().size(), 3);
    const int asks = m_server.journalCount("docs/transfer");
    // With the pages held, open() succeeds at once and sends no further conversion request, as the
    // unchanged count confirms.
    QVERIFY(document.open());
    QCOMPARE(m_server.journalCount("docs/transfer"), asks);
    QCOMPARE(m_server.lastParams("docs/transfer").value("source_type").toString(), QString("pdf"));
}

void TestDocumentList::documentFileBoundEndsAsFailure() {
    QVERIFY(m_server.webFault({{"call", "docs/transfer"}, {"mode", "delay"}, {"delay_ms", 2000}}));
    OpDocument::Timings timings;
    // The limit of 100 ms passes long before the server's answer, held back for 2000 ms, so the
    // document's own bound ends the conversion: it reports failure and is no longer busy.
    timings.convertLimitMs = 100;
    OpDocument document(nullptr, timings);
    document.setRemoteFile("late", "http://127.0.0.1:9/late.pdf");
    QSignalSpy finished(&document, &OpDocument::convertFinished);
    QVERIFY(!document.open());
    QVERIFY(finished.wait(kReplyLimitMs));
    QVERIFY(!document.result());
    QVERIFY(!document.isBusy());
}

int main(int argc, char** argv) {
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    if (!log.install()) return 1;
    // The short poll timings are set before the tests run, so that the lists and documents they
    // create work with them. The application object must exist by then, as waiting on signals and
    // network replies needs its event loop.
    ZvApiWrapper::configure(shortPolls());
    DocumentManager::configure(shortPolls());
    TestDocumentList tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_documentlist.moc"
