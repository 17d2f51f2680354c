// The teaching-material calls against the teacher's library in the local web services: the thirteen
// lists with their asker, the changes, and the playback list that returns after its signal.
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

#include "clienttestmain.h"
#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/signalopbase.h"
#include "webcallstests.h"

namespace {

using ListCall = std::function<void(ApiWrapper&, QObject*)>;

// What a list reply's receiver saw: the texts, the list sizes and who the asker was meanwhile.
struct ListReceiver {
    // The three lists grow together, so one index gives the text, size and asker of one reply.
    QStringList errors;
    QList<int> sizes;
    QList<QObject*> askers;
    // Both list signals feed one recorder, so a reply on the wrong signal is noticed too. The
    // lambda keeps a pointer to this object, which must therefore stay in place while replies can
    // still arrive.
    void connectTo(ApiWrapper& wrapper) {
        auto record = [this, &wrapper](const QString& error, const QVariantList& list) {
            errors.append(error);
            sizes.append(list.size());
            // The asker has to be read here, during the signal: once the signal has returned,
            // listAsker() is expected to be null again.
            askers.append(wrapper.listAsker());
        };
        QObject::connect(&wrapper, &ApiWrapper::VideoListReady, &wrapper, record);
        QObject::connect(&wrapper, &ApiWrapper::documentListReady, &wrapper, record);
    }
};

}  // namespace

// Lets the test table store a ListCall in a QVariant for addColumn and QFETCH. It stands outside
// the unnamed namespace because the macro specialises a Qt template, which must be done from an
// enclosing namespace.
Q_DECLARE_METATYPE(ListCall)

class TestCoursewareCalls : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each data row as well as around each plain test, so
    // every row starts from a freshly configured client.
    void init() { server().configureClient(); }
    void cleanup() {
        // Runs after a failed test too. The lock is static and outlives the wrapper, so without
        // the reset an open classroom would carry over into the next row.
        server().clearWebFaults();
        SignalOpBase::IsReceiveLock = false;
    }

    void listCallsSendTheirKeys_data();
    void listCallsSendTheirKeys();
    void listReplyShapes_data();
    void listReplyShapes();
    void askerIsNamedOnlyForItsReply();
    void addFilesUnderTheOpenClassroomOnly_data();
    void addFilesUnderTheOpenClassroomOnly();
    void changeJoinsPageAddresses();
    void removeSignalsInOrder();
    void failedEditNamesItsReason();
    void videoAddAndRemove();
    void playbackListAnswersLaterNamingItsAsker();
};

// Each row holds the call to make, the last part of the web method's name, the keys it must send,
// which of the two list signals answers, and the expected list length. Keys are written as text
// because the numeric arguments are expected to go out as strings.
void TestCoursewareCalls::listCallsSendTheirKeys_data() {
    QTest::addColumn<ListCall>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("size");
    auto row = [](const char* name, ListCall call, const char* method, QJsonObject keys, bool video, int size) {
        QTest::newRow(name) << call << QString(method) << keys << video << size;
    };
    row(
        "videos", [](ApiWrapper& w, QObject* a) { w.callVideoList(30, a); }, "video_lists", {{"count", "30"}}, true, 2);
    // A count of 1 cuts the two videos to one, which shows that the limit reaches the server.
    row(
        "more videos", [](ApiWrapper& w, QObject* a) { w.callShowMoreVideoCourseware(1, a); }, "video_lists",
        {{"count", "1"}}, true, 1);
    row(
        "video search", [](ApiWrapper& w, QObject* a) { w.callSearchVideoCourseware("Angle", a); }, "video_lists",
        {{"video_name", "Angle"}}, true, 1);
    row(
        "video size sort", [](ApiWrapper& w, QObject* a) { w.callWareVideoByteSort(2, 50, a); }, "video_lists",
        {{"size_sort", "2"}, {"count", "50"}}, true, 2);
    row(
        "video time sort", [](ApiWrapper& w, QObject* a) { w.callWareVideoAddTimeSort(1, 50, a); }, "video_lists",
        {{"addtime_sort", "1"}, {"count", "50"}}, true, 2);
    row(
        "documents", [](ApiWrapper& w, QObject* a) { w.callDocumentList(30, a); }, "lists", {{"count", "30"}}, false,
        2);
    row(
        "more documents", [](ApiWrapper& w, QObject* a) { w.callShowMoreCourseware(50, a); }, "lists",
        {{"count", "50"}}, false, 2);
    // An empty search text is still sent as a key, not dropped, and the reply then holds both
    // documents, as the plain list does.
    row(
        "document search, empty", [](ApiWrapper& w, QObject* a) { w.callSearchCourseware("", a); }, "lists",
        {{"courseware_name", ""}}, false, 2);
    row(
        "document size sort", [](ApiWrapper& w, QObject* a) { w.callWareByteSort(2, 50, a); }, "lists",
        {{"file_size_sort", "2"}, {"count", "50"}}, false, 2);
    row(
        "document time sort", [](ApiWrapper& w, QObject* a) { w.callWareAddTimeSort(2, 50, a); }, "lists",
        {{"courseware_addtime_sort", "2"}, {"count", "50"}}, false, 2);
    row(
        "status filter", [](ApiWrapper& w, QObject* a) { w.callWareStatusAlter(6, 30, a); }, "lists",
        {{"change_status", "6"}, {"count", "30"}}, false, 1);
    // Nothing matches this subject, so the row also covers an empty list that arrives as a
    // success, with no error text.
    row(
        "subject filter", [](ApiWrapper& w, QObject* a) { w.callWareSubjectAlter(32, 30, a); }, "lists",
        {{"tag_id", "32"}, {"count", "30"}}, false, 0);
    row(
        "grade filter", [](ApiWrapper& w, QObject* a) { w.callWarePeroidAlter(40, 30, a); }, "lists",
        {{"cat_id", "40"}, {"count", "30"}}, false, 2);
}

// Runs one row: makes the call with an asker, waits for the expected signal, then checks both what
// the receiver saw and what the server was sent.
void TestCoursewareCalls::listCallsSendTheirKeys() {
    QFETCH(ListCall, call);
    QFETCH(QString, method);
    QFETCH(QJsonObject, keys);
    QFETCH(bool, video);
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    ListReceiver receiver;
    receiver.connectTo(wrapper);
    // Both signals have the same signature, so the choice gives one pointer type that the spy can
    // take.
    QSignalSpy ready(&wrapper, video ? &ApiWrapper::VideoListReady : &ApiWrapper::documentListReady);
    QObject asker;
    call(wrapper, &asker);
    QVERIFY(ready.wait(kReplyLimitMs));
    // One entry with empty text means one reply without an error. As the receiver listens to both
    // signals, a second reply on the other one would add an entry and fail here.
    QCOMPARE(receiver.errors, QStringList{QString()});
    QTEST(receiver.sizes.first(), "size");
    // The asker is set during the signal and cleared after it, so a later reader can't take an old
    // asker for the current one.
    QCOMPARE(receiver.askers.first(), &asker);
    QCOMPARE(wrapper.listAsker(), static_cast<QObject*>(nullptr));

    const QJsonObject params = server().lastParams("zuva_courseware/" + method);
    // toString() gives empty text for a JSON number, so a count sent as 30 instead of "30" would
    // fail this comparison.
    for (const QString& key : keys.keys()) QCOMPARE(params.value(key).toString(), keys.value(key).toString());
    // Searches send no count; every call sends only its own keys.
    for (const char* other : {"count", "video_name", "courseware_name", "size_sort", "file_size_sort", "addtime_sort",
                              "courseware_addtime_sort", "change_status", "tag_id", "cat_id"}) {
        if (!keys.contains(other)) QVERIFY2(!params.contains(other), other);
    }
    QVERIFY(params.contains("user_session"));
}

// Each row forces one kind of reply and names the error text and list length that must come out of
// it.
void TestCoursewareCalls::listReplyShapes_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("size");
    QTest::newRow("empty array") << QJsonObject{{"mode", "status"}, {"status", 0}, {"data", QJsonArray()}} << "" << 0;
    // Data that is an object where a list is expected counts as an empty list, not as an error.
    QTest::newRow("object") << QJsonObject{{"mode", "status"}, {"status", 0}, {"data", QJsonObject{{"a", 1}}}} << ""
                            << 0;
    // The server's own text "what" is not passed on: receivers of this signal get the fixed word
    // "error", the same as for a network error.
    QTest::newRow("status 1") << QJsonObject{{"mode", "status"}, {"status", 1}, {"error", "what"}} << "error" << 0;
    QTest::newRow("network error") << QJsonObject{{"mode", "refuse"}} << "error" << 0;
}

void TestCoursewareCalls::listReplyShapes() {
    QFETCH(QJsonObject, fault);
    // The rows describe just the kind of fault; the call it applies to is the same for all of them
    // and is added here, before the request goes out.
    fault.insert("call", "zuva_courseware/lists");
    QVERIFY(server().webFault(fault));
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    QSignalSpy ready(&wrapper, &ApiWrapper::documentListReady);
    wrapper.callDocumentList(30);
    QVERIFY(ready.wait(kReplyLimitMs));
    // Failures answer as well, and once: a page waiting for its list gets a signal with an empty
    // list instead of waiting for ever.
    QCOMPARE(ready.size(), 1);
    QTEST(ready.at(0).at(0).toString(), "error");
    QTEST(ready.at(0).at(1).toList().size(), "size");
}

// Sends two list requests at once, one with an asker and one without, then a third whose asker is
// deleted while the reply is under way.
void TestCoursewareCalls::askerIsNamedOnlyForItsReply() {
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    ListReceiver receiver;
    receiver.connectTo(wrapper);
    QSignalSpy ready(&wrapper, &ApiWrapper::documentListReady);
    // Made on the heap so that it can be deleted before its reply arrives.
    auto* model = new QObject;
    wrapper.callDocumentList(30);         // the library page, no asker
    wrapper.callDocumentList(30, model);  // the classroom's document model
    // Both requests are open together and may be answered in either order, so the checks count the
    // askers instead of relying on positions.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, kReplyLimitMs);
    QCOMPARE(receiver.askers.count(model), 1);
    QCOMPARE(receiver.askers.count(nullptr), 1);
    // An asker that is gone by the time its reply arrives is named as none.
    wrapper.callDocumentList(30, model);
    // No event loop has run since the call, so the reply can't have been delivered yet. The
    // wrapper must notice the deletion, since a kept raw pointer would differ from null below and
    // would dangle for receivers.
    delete model;
    QVERIFY(ready.wait(kReplyLimitMs));
    QCOMPARE(receiver.askers.last(), static_cast<QObject*>(nullptr));
}

// The expected oct_id follows from the lock. With the classroom closed, the temporary id is sent,
// even if a joined room is still on record; with it open, the room's own id is sent, or "1" if the
// record has none.
void TestCoursewareCalls::addFilesUnderTheOpenClassroomOnly_data() {
    QTest::addColumn<bool>("joined");
    QTest::addColumn<QString>("roomOctId");
    QTest::addColumn<bool>("classroomOpen");
    QTest::addColumn<QString>("tempOctId");
    QTest::addColumn<QString>("sent");
    // An empty tempOctId means that the setter is not called at all, so this row shows the
    // starting value, empty text.
    QTest::newRow("nothing stored") << false << "" << false << ""
                                    << "";
    QTest::newRow("library page") << false << "" << false << "0"
                                  << "0";
    // The room record still says 1001, but the closed classroom makes 1004 the id that counts.
    QTest::newRow("after a join, classroom closed") << true << "1001" << false << "1004"
                                                    << "1004";
    // Here the temporary "0" is set but must lose to the room's 1001.
    QTest::newRow("classroom open") << true << "1001" << true << "0"
                                    << "1001";
    QTest::newRow("classroom open, record without id") << true << "" << true << "0"
                                                       << "1";
}

// Sets up the row's state, adds one file and checks the two result signals and the parameters
// sent, then repeats the add with a forced failure.
void TestCoursewareCalls::addFilesUnderTheOpenClassroomOnly() {
    QFETCH(bool, joined);
    QFETCH(QString, roomOctId);
    QFETCH(bool, classroomOpen);
    QFETCH(QString, tempOctId);
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    if (joined) {
        QJsonObject record{{"room_id", "room"}};
        // An empty value leaves the key out of the record, so the row tests a missing oct_id and
        // not an empty one.
        if (!roomOctId.isEmpty()) record.insert("oct_id", roomOctId);
        wrapper.privatePart()->roomInfo().setApiData(record, false);
    }
    if (!tempOctId.isEmpty()) wrapper.setTempOctId(tempOctId);
    // The signalling lock is what tells the wrapper that a classroom is open; cleanup() releases
    // it after the row.
    SignalOpBase::IsReceiveLock = classroomOpen;
    QSignalSpy added(&wrapper, &ApiWrapper::coursewareAddFinished);
    QSignalSpy documentAdded(&wrapper, &ApiWrapper::documentAddFinished);
    wrapper.callAddCourseware("Fractions 2", server().apiUrl() + "/files/f.pptx", 5, 1, 1234);
    QVERIFY(added.wait(kReplyLimitMs));
    QCOMPARE(added.at(0).at(0).toString(), QString());
    // Then the library's id for the address sent.
    QCOMPARE(documentAdded.size(), 1);
    QCOMPARE(documentAdded.at(0).at(0).toString(), server().apiUrl() + "/files/f.pptx");
    QVERIFY(documentAdded.at(0).at(1).toInt() > 0);
    QCOMPARE(documentAdded.at(0).at(2).toString(), QString());
    const QJsonObject params = server().lastParams("zuva_courseware/add");
    QTEST(params.value("oct_id").toString(), "sent");
    QCOMPARE(params.value("versions").toString(), QString("1"));
    QCOMPARE(params.value("client_type").toString(), QString("2"));
    QCOMPARE(params.value("file_size").toString(), QString("1234"));
    QCOMPARE(params.value("courseware_name").toString(), QString("Fractions 2"));

    QVERIFY(server().webFault({{"call", "zuva_courseware/add"}, {"mode", "status"}, {"error", "full"}}));
    wrapper.callAddCourseware("x", "y", 0, 0, 0);
    QVERIFY(added.wait(kReplyLimitMs));
    QCOMPARE(added.at(1).at(0).toString(), QString("error"));
    // On failure the address is still handed back, so a receiver can tell which add failed; the id
    // is 0 and the server's "full" has become "error".
    QCOMPARE(documentAdded.at(1), (QList<QVariant>{"y", 0, "error"}));
}

// Takes the id of a listed document, saves three page addresses for it and then none, and reads
// the parameters the server received.
void TestCoursewareCalls::changeJoinsPageAddresses() {
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    QSignalSpy lists(&wrapper, &ApiWrapper::documentListReady);
    wrapper.callSearchCourseware("Geometry slides");
    QVERIFY(lists.wait(kReplyLimitMs));
    const QString id = lists.at(0).at(1).toList().first().toMap().value("courseware_id").toString();
    QVERIFY(!id.isEmpty());

    // The result is watched at the network manager, not through a wrapper signal. The spy is made
    // after the search has been answered, so its first wait is for the change itself.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callSaveDocUrl("http://doc/address", id, {"http://p/1.png", "http://p/2.png", "http://p/3.png"});
    QVERIFY(handled.wait(kReplyLimitMs));
    QJsonObject params = server().lastParams("zuva_courseware/change");
    // The pages travel as one text in the order given, with "|" between them and none at the ends.
    QCOMPARE(params.value("url").toString(), QString("http://p/1.png|http://p/2.png|http://p/3.png"));
    QCOMPARE(params.value("type").toString(), QString("2"));
    QCOMPARE(params.value("courseware_id").toString(), id);
    // The document's own address, the first argument, must not appear in any parameter; only the
    // page addresses are sent.
    for (const QString& key : params.keys())
        QVERIFY2(!params.value(key).toString().contains("doc/address"), qPrintable(key));

    // With no pages the url key is still sent, with empty text.
    wrapper.callSaveDocUrl("http://doc/address", id, {});
    QVERIFY(handled.wait(kReplyLimitMs));
    params = server().lastParams("zuva_courseware/change");
    QVERIFY(params.contains("url"));
    QCOMPARE(params.value("url").toString(), QString());
}

// Adds an entry of its own, finds its id by name and deletes it twice, so that both the success
// and the refusal are seen for the same id.
void TestCoursewareCalls::removeSignalsInOrder() {
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    QSignalSpy added(&wrapper, &ApiWrapper::coursewareAddFinished);
    wrapper.callAddCourseware("To remove", server().apiUrl() + "/files/r.txt", 5, 1, 10);
    QVERIFY(added.wait(kReplyLimitMs));
    QSignalSpy lists(&wrapper, &ApiWrapper::documentListReady);
    wrapper.callSearchCourseware("To remove");
    QVERIFY(lists.wait(kReplyLimitMs));
    const QString id = lists.at(0).at(1).toList().first().toMap().value("courseware_id").toString();

    QStringList order;
    // Two handlers write to one list, which keeps the order across the two signals; separate spies
    // could not show it.
    connect(&wrapper, &ApiWrapper::documentRemoveFinished, &wrapper,
            [&order](const QString& url, const QString& error) { order << "removed " + url + " " + error; });
    connect(&wrapper, &ApiWrapper::coursewareAddFinished, &wrapper,
            [&order](const QString& error) { order << "changed " + error; });
    QSignalSpy removed(&wrapper, &ApiWrapper::documentRemoveFinished);
    // The id selects the entry. "doc-url" is not the address the entry was added with; it just
    // comes back in the signal so that the receiver knows which document is meant.
    wrapper.callRemoveCourseware("doc-url", id);
    QVERIFY(removed.wait(kReplyLimitMs));
    // The removal is announced before the general change signal. The error text is empty on
    // success, which leaves the trailing space in both entries.
    QCOMPARE(order, (QStringList{"removed doc-url ", "changed "}));
    QCOMPARE(server().lastParams("zuva_courseware/del").value("courseware_id").toString(), id);

    order.clear();
    wrapper.callRemoveCourseware("doc-url", id);  // gone already: refused
    QVERIFY(removed.wait(kReplyLimitMs));
    // A refused delete reports its error but sends no change signal, as the library is still the
    // same.
    QCOMPARE(order, QStringList{"removed doc-url error"});
}

// Tries an edit that must be refused and then one that succeeds without a new name. Neither may
// announce a rename.
void TestCoursewareCalls::failedEditNamesItsReason() {
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    QSignalSpy lists(&wrapper, &ApiWrapper::documentListReady);
    wrapper.callSearchCourseware("Fractions workbook");
    QVERIFY(lists.wait(kReplyLimitMs));
    const int id = lists.at(0).at(1).toList().first().toMap().value("courseware_id").toInt();

    QSignalSpy edited(&wrapper, &ApiWrapper::coursewareEditFinished);
    QSignalSpy renamed(&wrapper, &ApiWrapper::coursewareRenamed);
    wrapper.editCourseware(999999, 6, 2, "Other");  // not the teacher's
    QVERIFY(edited.wait(kReplyLimitMs));
    // The first three values repeat the arguments, so a receiver can match the result to its edit.
    // The fourth is the reason, checked just for not being empty.
    QCOMPARE(edited.at(0).mid(0, 3), (QList<QVariant>{999999, 6, 2}));
    QVERIFY(!edited.at(0).at(3).toString().isEmpty());
    QCOMPARE(renamed.size(), 0);
    // Leaving out the name means "keep it": the edit succeeds, no rename is signalled and the
    // courseware_name key is not sent.
    wrapper.editCourseware(id, 40, 30);
    QVERIFY(edited.wait(kReplyLimitMs));
    QCOMPARE(edited.at(1), (QList<QVariant>{id, 40, 30, QString()}));
    QCOMPARE(renamed.size(), 0);
    QVERIFY(!server().lastParams("zuva_courseware/edit").contains("courseware_name"));
}

// Adding and removing a video share the signal VideoAddFinished, so the same spy sees the add as
// entry 0 and the removal as entry 1.
void TestCoursewareCalls::videoAddAndRemove() {
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    QSignalSpy added(&wrapper, &ApiWrapper::VideoAddFinished);
    wrapper.callAddVideoCourseware("Clip", server().apiUrl() + "/files/c.mp4", 4096);
    QVERIFY(added.wait(kReplyLimitMs));
    QCOMPARE(added.at(0).at(0).toString(), QString());
    QJsonObject params = server().lastParams("zuva_courseware/video_add");
    QCOMPARE(params.value("video_name").toString(), QString("Clip"));
    QCOMPARE(params.value("video_size").toString(), QString("4096"));

    QSignalSpy lists(&wrapper, &ApiWrapper::VideoListReady);
    wrapper.callSearchVideoCourseware("Clip");
    QVERIFY(lists.wait(kReplyLimitMs));
    const QString id = lists.at(0).at(1).toList().first().toMap().value("v_id").toString();
    wrapper.callRemoveVideoCourseware(id);
    QVERIFY(added.wait(kReplyLimitMs));
    QCOMPARE(added.at(1).at(0).toString(), QString());
    QCOMPARE(server().lastParams("zuva_courseware/video_del").value("v_id").toString(), id);

    // As the failed delete has no signal to wait for, the test waits until the network manager has
    // finished the request and then checks that the count is still 2.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callRemoveVideoCourseware(id);  // a failed delete emits nothing
    QVERIFY(handled.wait(kReplyLimitMs));
    QCOMPARE(added.size(), 2);
}

// Asks for two lessons at once and matches each answer to its asker, then checks that a refused
// request still gets an answer.
void TestCoursewareCalls::playbackListAnswersLaterNamingItsAsker() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy ready(&wrapper, &ApiWrapper::OssVideoListReady);
    QObject firstRow;
    QObject secondRow;
    QList<QObject*> askers;
    // Recorded inside the signal, where the asker is set; askers and the spy's entries therefore
    // share their indexes.
    connect(&wrapper, &ApiWrapper::OssVideoListReady, this, [&] { askers << wrapper.listAsker(); });
    wrapper.callOssVideoList("1004", &firstRow);
    wrapper.callOssVideoList("1001", &secondRow);  // a lesson without recordings
    // Nothing waits: the answers come after the calls returned.
    QCOMPARE(ready.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, kReplyLimitMs);
    QCOMPARE(wrapper.listAsker(), static_cast<QObject*>(nullptr));
    // The answers may come in either order, so the expected list is chosen by the asker: two
    // recordings for the first row, none for the second.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(ready.at(i).at(0).toString(), QString());
        const QJsonArray list = ready.at(i).at(1).toJsonArray();
        if (askers.at(i) == &firstRow) {
            QCOMPARE(list.size(), 2);
            QVERIFY(list.at(0).toObject().value("playback_url").toString().contains("/files/"));
        } else {
            QCOMPARE(askers.at(i), &secondRow);
            QVERIFY(list.isEmpty());
        }
    }
    // Without this check, two answers that both named the same row could pass the loop.
    QVERIFY(askers.at(0) != askers.at(1));
    const QJsonObject params = server().lastParams("zuva_client_playback/lists");
    // The caller gives no count, so the 30 comes from the wrapper.
    QCOMPARE(params.value("count").toString(), QString("30"));

    QVERIFY(server().webFault({{"call", "zuva_client_playback/lists"}, {"mode", "refuse"}}));
    wrapper.callOssVideoList("1004");
    QVERIFY(ready.wait(kReplyLimitMs));
    QCOMPARE(ready.size(), 3);
    QCOMPARE(ready.at(2).at(0).toString(), QString("error"));
    QVERIFY(ready.at(2).at(1).toJsonArray().isEmpty());
    // The call named no asker, so null is right here, also for an error.
    QCOMPARE(askers.at(2), static_cast<QObject*>(nullptr));
}

// QTEST_MAIN would define a main() here; a plain function leaves that to the caller and hands back
// the result of the run.
int runCoursewareCallTests(int argc, char** argv) {
    TestCoursewareCalls tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_coursewarecalls.moc"
