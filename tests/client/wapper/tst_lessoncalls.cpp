// What the client files under a lesson: class log, notes and their pictures, screenshots, shared
// files, evaluations and ratings; and the homework calls. The keys are read where they arrive.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webcallstests.h"
#include "webtestlogin.h"

namespace {

// Puts the lesson straight into the wrapper's room record, so a test needs no join call. The room
// id is built from the lesson id: "1001" gives "room_1001". The false marks it as an ordinary
// room, not a support room.
void setRoomRecord(ApiWrapper& wrapper, const QString& octId) {
    wrapper.privatePart()->roomInfo().setApiData(QJsonObject{{"oct_id", octId}, {"room_id", "room_" + octId}}, false);
}

// Fetches an address through the wrapper's own network manager and waits for the reply. A network
// error gives a marker text instead of an empty body, so a comparison with the expected bytes
// fails and shows the reason. The request is also reported by the manager's finished signal, which
// matters to a test that counts those signals.
QByteArray download(ApiWrapper& wrapper, const QString& url) {
    ApiWrapperPrivate* d = wrapper.privatePart();
    const ApiWrapperPrivate::Reply reply = replyOf(d, d->manager()->get(QNetworkRequest(QUrl(url))));
    return reply.networkError ? QByteArray("<download failed>") : reply.body;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row where there is
// a _data() function. The web server is shared by the tests and its journal keeps growing, so
// tests that count requests take the count first and compare the difference. The class is declared
// in a .cpp file, which is why the generated .moc is included at the end.
class TestLessonCalls : public QObject {
    Q_OBJECT
private slots:
    // Runs again before each row, so a test that changes the client's options, such as the API
    // address, does so after this and leaves the next one a fresh configuration.
    void init() { server().configureClient(); }
    // Qt Test runs this after a failed check too. Without it a web fault set by one test would
    // still answer the calls of the next.
    void cleanup() { server().clearWebFaults(); }

    void classLogReportsOnce_data();
    void classLogReportsOnce();
    void classLogDoesNotLogItsSignatureSource();
    void notePictureGoesToTheStore();
    void notePictureFailuresGiveAnEmptyAddressLater_data();
    void notePictureFailuresGiveAnEmptyAddressLater();
    void emptyNotePicture();
    void screenshotPutOnlyWithAnAddress();
    void noteTextRoundTrips();
    void failedNoteLoadEmitsNothing();
    void sharedFileListNamesTheIdSent();
    void shareAnswersFalseOnRefusalAndWhenUnreachable();
    void homeworkList_data();
    void homeworkList();
    void homeworkStatusCarriesItsOwnTask();
    void commentTagsWithoutSession();
    void evaluationLeavesEmptyKeysOut();
    void trialRatingFollowsTheServer_data();
    void trialRatingFollowsTheServer();
    void historyBoundIsWholeSeconds();
    void historyPagesTheStudentsLessons();
    void historyReplies_data();
    void historyReplies();
};

// The rows hold just the kind of failure; the test adds the name of the call. An empty fault
// object means the server answers by itself. The columns are fetched by name, so the strings here
// must match those in the test.
void TestLessonCalls::classLogReportsOnce_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("started") << 3 << QJsonObject() << true;
    QTest::newRow("left, refused") << 4 << QJsonObject{{"mode", "status"}, {"error", "no"}} << false;
    QTest::newRow("network error") << 4 << QJsonObject{{"mode", "refuse"}} << false;
    QTest::newRow("not JSON") << 3 << QJsonObject{{"mode", "notjson"}} << false;
}

// One report must give exactly one result signal, whether it is accepted, refused, cut off or
// unreadable. The wait is on the manager's finished signal rather than on the result, so a missing
// result shows up as a count of 0 and a double one as 2.
void TestLessonCalls::classLogReportsOnce() {
    QFETCH(int, op);
    QFETCH(QJsonObject, fault);
    // Set before the call because the request carries this option as its "ver" parameter, which is
    // compared further down.
    MOption::instance()->setOption("orvane_client_5.0.3", "version", "version");
    if (!fault.isEmpty()) {
        fault.insert("call", "zuva_client/client_log");
        QVERIFY(server().webFault(fault));
    }
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy result(&wrapper, &ApiWrapper::reportClientLogResult);
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callReportClientLog(op);
    QVERIFY(handled.wait(kReplyLimitMs));
    QCOMPARE(result.size(), 1);
    QTEST(result.at(0).at(0).toBool(), "accepted");
    const QJsonObject params = server().lastParams("zuva_client/client_log");
    QCOMPARE(params.value("op").toString(), QString::number(op));
    // No room record was set, so the lesson id falls back to "1".
    QCOMPARE(params.value("oct_id").toString(), QString("1"));
    QCOMPARE(params.value("ip").toString(), QString("127.0.0.1"));
    // Token signing: the client's version, not the signed-GET "ver" 2.
    QCOMPARE(params.value("ver").toString(), QString("orvane_client_5.0.3"));
    QVERIFY(params.contains("user_session"));
    // toLongLong() gives 0 for a missing key and for text that is not a number, so this one check
    // covers both.
    QVERIFY(params.value("op_time").toString().toLongLong() > 0);
    // The time of the event is taken no later than the time of the request. Equal values are
    // allowed because both may fall within the same tick.
    QVERIFY(params.value("timestamp").toString().toLongLong() >= params.value("op_time").toString().toLongLong());
    const QJsonObject headers = server().lastHeaders("zuva_client/client_log");
    QCOMPARE(headers.value("channel-id").toString(), QString("client"));
}

// The text that is signed contains the signing salt, so it must not reach the log. The test
// records the messages written during one report and searches them for the salt and for the label
// of the encoded source.
void TestLessonCalls::classLogDoesNotLogItsSignatureSource() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy result(&wrapper, &ApiWrapper::reportClientLogResult);
    QStringList lines;
    {
        // The recorder lives just for this block. The lines are copied out before it ends, and the
        // checks run after recording has stopped.
        MessageRecorder recorder;
        wrapper.callReportClientLog(3);
        QVERIFY(result.wait(kReplyLimitMs));
        lines = recorder.lines();
    }
    QVERIFY(result.at(0).at(0).toBool());
    // Shows that the recorder did catch the call's messages. With an empty list the loop below
    // would pass without having looked at anything.
    QCOMPARE(lines.filter("callReportClientLog request").size(), 1);
    for (const QString& line : lines) {
        QVERIFY2(!line.contains(ServerConfig::kDefaultSigningSalt), qPrintable(line));
        QVERIFY2(!line.contains("url encode="), qPrintable(line));
    }
}

// Follows the two-step upload: the address call announces size, type and lesson, then a PUT
// carries the bytes to the address received. The signal hands back the picture with its download
// address.
void TestLessonCalls::notePictureGoesToTheStore() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    setRoomRecord(wrapper, "1001");
    // The text has 4 + 15 = 19 bytes; a length of 20 takes in the closing zero as well. Together
    // with the bytes above 0x7f this shows that the picture is handled as raw data: one cut at a
    // zero or converted as text would differ.
    const QByteArray picture("\xff\xd8\xff\xe0 a note picture", 20);
    QSignalSpy finished(&wrapper, &ApiWrapper::uploadNoteImageFinished);
    wrapper.callNoteImageUpload(picture, "jpg");
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), picture);
    const QString url = finished.at(0).at(1).toString();
    QVERIFY2(url.contains("/files/"), qPrintable(url));
    // Reading the picture back from the reported address proves that the address belongs to the
    // stored bytes, not just that it looks right.
    QCOMPARE(download(wrapper, url), picture);
    const QJsonObject params = server().lastParams("client/note_upload");
    QCOMPARE(params.value("file_length").toString(), QString::number(picture.size()));
    QCOMPARE(params.value("file_type").toString(), QString("jpg"));
    QCOMPARE(params.value("oct_id").toString(), QString("1001"));
    const QJsonObject headers = server().lastHeaders("upload/put");
    QCOMPARE(headers.value("host").toString(), QString("127.0.0.1"));
    // The content type of the PUT is the file type as the caller gave it, not a MIME type such as
    // image/jpeg.
    QCOMPARE(headers.value("content-type").toString(), QString("jpg"));
    QCOMPARE(headers.value("content-length").toString(), QString::number(picture.size()));
    // The channel-id header goes with the API calls, as the class log test shows. The PUT to the
    // store must not carry it.
    QVERIFY(!headers.contains("channel-id"));
}

// The rows break the upload at different points. putSent tells whether the address call got far
// enough for a PUT to follow, which is so just in the last row: there the address was received,
// and it is the store that answers 500.
void TestLessonCalls::notePictureFailuresGiveAnEmptyAddressLater_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("putSent");
    QTest::newRow("address refused") << QJsonObject{{"call", "client/note_upload"}, {"mode", "refuse"}} << false;
    QTest::newRow("address call failed") << QJsonObject{{"call", "client/note_upload"},
                                                        {"mode", "status"},
                                                        {"error", "no"}}
                                         << false;
    // The reply reports success and even names a file_url, but without an upload_url there is
    // nowhere to send the picture. It counts as a failure, and that file_url must not be handed
    // out.
    QTest::newRow("no upload_url") << QJsonObject{{"call", "client/note_upload"},
                                                  {"mode", "status"},
                                                  {"status", 0},
                                                  {"data", QJsonObject{{"file_url", "http://127.0.0.1:1/files/x"}}}}
                                   << false;
    // (A store that sends its 200 headers and then closes the connection is not used here: on a
    // loaded machine Qt once reported that cut-short answer without an error.)
    QTest::newRow("PUT failed") << QJsonObject{{"call", "upload/put"}, {"mode", "status"}, {"http_status", 500}}
                                << true;
}

// A failed upload still ends in one signal. It carries the original bytes, so the receiver can
// tell which picture failed, and an empty address as the mark of failure.
void TestLessonCalls::notePictureFailuresGiveAnEmptyAddressLater() {
    QFETCH(QJsonObject, fault);
    QFETCH(bool, putSent);
    QVERIFY(server().webFault(fault));
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    // Taken before the upload, since earlier tests and rows may already have sent PUTs to the same
    // server.
    const int putsBefore = server().journalCount("upload/put");
    QSignalSpy finished(&wrapper, &ApiWrapper::uploadNoteImageFinished);
    wrapper.callNoteImageUpload("picture", "jpg");
    // Delivered after the call returned, so a caller that starts waiting now still hears it.
    QCOMPARE(finished.size(), 0);
    // QSignalSpy::wait() reacts to signals that arrive while it is waiting. A failure emitted
    // inside the call itself would make it time out.
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), QByteArray("picture"));
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(server().journalCount("upload/put"), putsBefore + (putSent ? 1 : 0));
}

// An empty picture is not treated as a failure. Both steps run with a length of 0, and the signal
// brings an address like that of other uploads.
void TestLessonCalls::emptyNotePicture() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy finished(&wrapper, &ApiWrapper::uploadNoteImageFinished);
    wrapper.callNoteImageUpload(QByteArray(), "jpg");
    QVERIFY(finished.wait(kReplyLimitMs));
    QVERIFY(!finished.at(0).at(1).toString().isEmpty());
    QCOMPARE(server().lastParams("client/note_upload").value("file_length").toString(), QString("0"));
    QCOMPARE(server().lastHeaders("upload/put").value("content-length").toString(), QString("0"));
}

// The test listens to no result signal for the screenshot, so it counts finished replies at the
// manager and PUTs in the server's journal. A successful upload makes two replies, a refused
// address just one.
void TestLessonCalls::screenshotPutOnlyWithAnAddress() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    setRoomRecord(wrapper, "1001");
    // Created after the login, so that replies from before this point cannot disturb the counts of
    // 2 and 1 below.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    // The size of 1000 bytes must appear twice: as file_length in the address call and as
    // content-length in the PUT.
    const QByteArray shot(1000, 'j');
    int puts = server().journalCount("upload/put");
    wrapper.callRoomSnapImgUpload(shot);
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 2, kReplyLimitMs);  // the address, then the PUT
    QCOMPARE(server().journalCount("upload/put"), puts + 1);
    const QJsonObject params = server().lastParams("room/screenshot");
    QCOMPARE(params.value("file_length").toString(), QString("1000"));
    QCOMPARE(params.value("oct_id").toString(), QString("1001"));
    const QJsonObject headers = server().lastHeaders("upload/put");
    QCOMPARE(headers.value("content-type").toString(), QString("jpg"));
    QCOMPARE(headers.value("content-length").toString(), QString("1000"));
    QVERIFY(!headers.contains("channel-id"));

    // Without an address nothing is sent once the address call has failed.
    QVERIFY(server().webFault({{"call", "room/screenshot"}, {"mode", "status"}, {"error", "no"}}));
    // Starts the count again from 0, so that the single reply expected next is that of the refused
    // address call.
    handled.clear();
    puts = server().journalCount("upload/put");
    wrapper.callRoomSnapImgUpload(shot);
    // Nothing has finished when the call returns; the reply is handled later by the event loop.
    QCOMPARE(handled.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, kReplyLimitMs);
    QCOMPARE(server().journalCount("upload/put"), puts);
}

// Saves a note, reads it back and then makes a save fail. The save has to be answered before the
// notes are loaded, or the new text might not be in the list yet.
void TestLessonCalls::noteTextRoundTrips() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    setRoomRecord(wrapper, "1001");
    // Runs of spaces, line breaks, an empty line, a tilde and a character outside Latin-1 are what
    // URL encoding, trimming or a wrong text codec would change.
    const QString text = QString::fromUtf8("First line  with  spaces\nsecond line ~ \xe2\x9c\x93\n\nlast");
    QSignalSpy added(&wrapper, &ApiWrapper::noteAdded);
    wrapper.callNoteSave(text);
    QVERIFY(added.wait(kReplyLimitMs));
    QCOMPARE(added.at(0).at(0).toBool(), true);
    QCOMPARE(added.at(0).at(1).toString(), text);

    QSignalSpy details(&wrapper, &ApiWrapper::noteDetails);
    wrapper.callNoteSelect();  // the current lesson
    QVERIFY(details.wait(kReplyLimitMs));
    // Called without an id, the load takes the lesson from the room record, and the signal names
    // the id that was used.
    QCOMPARE(details.at(0).at(0).toString(), QString("1001"));
    const QVariantMap info = details.at(0).at(1).toMap();
    QCOMPARE(info.value("course_name").toString(), QString("Fractions"));
    QVERIFY(info.value("start_time_id").toLongLong() > 0);
    const QVariantList notes = details.at(0).at(2).toList();
    QVERIFY(!notes.isEmpty());
    // The new note is looked for at the end of the list, since the lesson may already hold others.
    QCOMPARE(notes.last().toMap().value("note_content").toString(), text);

    wrapper.callNoteSelect("1004");
    // The same spy can be waited on again because wait() looks for a further signal; the earlier
    // one stays at index 0 and this one comes at index 1.
    QVERIFY(details.wait(kReplyLimitMs));
    QCOMPARE(details.at(1).at(0).toString(), QString("1004"));
    // The demo note is a note text whose first block holds this sentence.
    const QString demoNote = details.at(1).at(2).toList().first().toMap().value("note_content").toString();
    QVERIFY(demoNote.contains("Angles add up to 180 degrees."));

    QVERIFY(server().webFault({{"call", "client/note_add"}, {"mode", "refuse"}}));
    wrapper.callNoteSave("lost");
    QVERIFY(added.wait(kReplyLimitMs));
    // A failed save gives the text back along with the false, so the caller still has what the
    // user typed.
    QCOMPARE(added.at(1).at(0).toBool(), false);
    QCOMPARE(added.at(1).at(1).toString(), QString("lost"));
}

// A failed load of notes has no signal of its own, unlike a failed save. A receiver must not take
// silence for a lesson without notes.
void TestLessonCalls::failedNoteLoadEmitsNothing() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QVERIFY(server().webFault({{"call", "client/note_detail"}, {"mode", "status"}, {"error", "no"}}));
    QSignalSpy details(&wrapper, &ApiWrapper::noteDetails);
    // Waiting on the noteDetails spy would just run into the time limit, so the end of the request
    // is seen at the manager.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callNoteSelect("1004");
    QVERIFY(handled.wait(kReplyLimitMs));
    QCOMPARE(details.size(), 0);
}

// The list signal names the lesson id that was sent, so that a receiver can match the list to its
// lesson. The id comes from the argument or, when that is empty, from the room record, with "1"
// before a join.
void TestLessonCalls::sharedFileListNamesTheIdSent() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy lists(&wrapper, &ApiWrapper::getFileShareList);
    wrapper.callClientFileShareList();  // before a join: "1"
    QVERIFY(lists.wait(kReplyLimitMs));
    QCOMPARE(lists.at(0).at(0).toString(), QString("1"));
    QCOMPARE(server().lastParams("client/file_lists").value("oct_id").toString(), QString("1"));

    setRoomRecord(wrapper, "1004");
    // An empty id behaves like no id at all: the lesson of the room record, now "1004", is sent.
    wrapper.callClientFileShareList(QString());
    QVERIFY(lists.wait(kReplyLimitMs));
    QCOMPARE(lists.at(1).at(0).toString(), QString("1004"));
    const QVariantList files = lists.at(1).at(1).toList();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().toMap().value("file_name").toString(), QString("Triangles"));

    QSignalSpy shared(&wrapper, &ApiWrapper::fileShared);
    const QString url = server().apiUrl() + "/files/notes.txt";
    wrapper.callClientFileShare("Notes", url, "txt");
    QVERIFY(shared.wait(kReplyLimitMs));
    QCOMPARE(shared.at(0).at(0).toString(), url);
    QCOMPARE(shared.at(0).at(1).toBool(), true);
    QCOMPARE(server().lastParams("client/file_share").value("oct_id").toString(), QString("1004"));
    wrapper.callClientFileShareList("1004");
    QVERIFY(lists.wait(kReplyLimitMs));
    // The list has grown from one file to two, so the share was stored under the lesson that the
    // room record named.
    QCOMPARE(lists.at(2).at(1).toList().size(), 2);
}

// Both ways to fail, a refusal by the server and no connection at all, must end in a signal with
// false. The address comes first in the signal, so a receiver that shares several files knows
// which one failed.
void TestLessonCalls::shareAnswersFalseOnRefusalAndWhenUnreachable() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy shared(&wrapper, &ApiWrapper::fileShared);
    QVERIFY(server().webFault({{"call", "client/file_share"}, {"mode", "status"}, {"error", "x"}}));
    wrapper.callClientFileShare("A", "http://127.0.0.1/a", "");
    QVERIFY(shared.wait(kReplyLimitMs));
    QCOMPARE(shared.at(0).at(0).toString(), QString("http://127.0.0.1/a"));
    QCOMPARE(shared.at(0).at(1).toBool(), false);
    QCOMPARE(server().lastParams("client/file_share").value("oct_id").toString(), QString("1"));

    // Points the client at a port where nothing listens. This is done before the second wrapper is
    // created, so that its calls use the new address.
    MOption::instance()->setOption(QString("http://127.0.0.1:%1").arg(LocalWebServer::closedPort()),
                                   ServerConfig::kApiUrl, ServerConfig::kGroup);
    ApiWrapper unreachable;
    logInAs(unreachable, "student1");
    QSignalSpy sharedNowhere(&unreachable, &ApiWrapper::fileShared);
    unreachable.callClientFileShare("B", "http://127.0.0.1/b", "txt");
    QVERIFY(sharedNowhere.wait(kReplyLimitMs));
    QCOMPARE(sharedNowhere.at(0).at(1).toBool(), false);
}

void TestLessonCalls::homeworkList_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("size");
    QTest::newRow("the student's tasks") << QJsonObject() << true << 3;
    // An object where a list is expected still counts as success, with an empty list. Just the
    // flag separates this from the failures below, which have size 0 too.
    QTest::newRow("data object") << QJsonObject{{"mode", "status"}, {"status", 0}, {"data", QJsonObject()}} << true
                                 << 0;
    QTest::newRow("refused by the server") << QJsonObject{{"mode", "status"}, {"status", 1}} << false << 0;
    QTest::newRow("unreachable") << QJsonObject{{"mode", "refuse"}} << false << 0;
}

// Success or not, one call gives one signal, so a receiver waiting for the list is released in all
// four rows.
void TestLessonCalls::homeworkList() {
    QFETCH(QJsonObject, fault);
    if (!fault.isEmpty()) {
        fault.insert("call", "vudad_paper_task/lists");
        QVERIFY(server().webFault(fault));
    }
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy lists(&wrapper, &ApiWrapper::getHomeworkList);
    wrapper.callHomeworkList(0);
    QVERIFY(lists.wait(kReplyLimitMs));
    QCOMPARE(lists.size(), 1);
    QTEST(lists.at(0).at(0).toBool(), "ok");
    QTEST(lists.at(0).at(1).toList().size(), "size");
    // A limit of 0 is sent as "0" and not left out as if it were an empty value.
    QCOMPARE(server().lastParams("vudad_paper_task/lists").value("limit").toString(), QString("0"));
}

// Two status changes run at the same time and are answered in reverse order. An implementation
// that kept just the latest task id would report the same id twice; here the id has to stay with
// its own request.
void TestLessonCalls::homeworkStatusCarriesItsOwnTask() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy lists(&wrapper, &ApiWrapper::getHomeworkList);
    wrapper.callHomeworkList(0);
    QVERIFY(lists.wait(kReplyLimitMs));
    const QVariantList tasks = lists.at(0).at(1).toList();
    // Two different tasks are needed for the answers to be told apart.
    QVERIFY(tasks.size() >= 2);
    const QString first = tasks.at(0).toMap().value("task_id").toString();
    const QString second = tasks.at(1).toMap().value("task_id").toString();

    // The first answer is held back, so the second arrives first.
    QVERIFY(
        server().webFault({{"call", "vudad_paper_task/edit"}, {"mode", "delay"}, {"delay_ms", 1000}, {"count", 1}}));
    QSignalSpy changed(&wrapper, &ApiWrapper::homeworkStatusChanged);
    const int before = server().journalCount("vudad_paper_task/edit");
    wrapper.setHomeWorkStatus(first, 2);
    // The fault delays one call. Waiting until the first change is in the journal makes sure that
    // it uses up the delay; the second is then answered at once.
    QTRY_VERIFY_WITH_TIMEOUT(server().journalCount("vudad_paper_task/edit") > before, kReplyLimitMs);
    wrapper.setHomeWorkStatus(second, 2);
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, kReplyLimitMs);
    // The spy lists the signals by arrival: the second task at index 0, the delayed first one at
    // index 1.
    QCOMPARE(changed.at(0).at(1).toString(), second);
    QCOMPARE(changed.at(1).at(1).toString(), first);
    QVERIFY(changed.at(0).at(0).toBool() && changed.at(1).at(0).toBool());

    // Code 13001 counts as success whatever the status.
    QVERIFY(server().webFault({{"call", "vudad_paper_task/edit"}, {"mode", "status"}, {"status", 5}, {"code", 13001}}));
    wrapper.setHomeWorkStatus("999", 2);
    QVERIFY(changed.wait(kReplyLimitMs));
    QCOMPARE(changed.at(2).at(0).toBool(), true);
    QCOMPARE(changed.at(2).at(1).toString(), QString("999"));
    // Removes the 13001 answer, so that the same request is now judged by the server itself and
    // fails.
    server().clearWebFaults();
    wrapper.setHomeWorkStatus("999", 2);  // not the student's task
    QVERIFY(changed.wait(kReplyLimitMs));
    QCOMPARE(changed.at(3).at(0).toBool(), false);
}

// The tags are requested without session or user type although the wrapper is logged in. A reply
// of the wrong shape still gives a signal, with an empty list, while a refused request gives none.
void TestLessonCalls::commentTagsWithoutSession() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy tags(&wrapper, &ApiWrapper::getCommentTag);
    wrapper.callCommentTag();
    QVERIFY(tags.wait(kReplyLimitMs));
    const QVariantList list = tags.at(0).at(0).toList();
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.first().toMap().value("com_tag_name").toString(), QString::fromUtf8("耐心细致"));
    const QJsonObject params = server().lastParams("comment_tag/lists");
    QVERIFY(!params.contains("user_session"));
    QVERIFY(!params.contains("user_type"));

    // An array directly under "data" is not the tag list.
    QVERIFY(server().webFault({{"call", "comment_tag/lists"},
                               {"mode", "status"},
                               {"status", 0},
                               {"data", QJsonArray{QJsonObject{{"com_tag_id", "1"}}}}}));
    wrapper.callCommentTag();
    QVERIFY(tags.wait(kReplyLimitMs));
    QCOMPARE(tags.at(1).at(0).toList().size(), 0);

    server().clearWebFaults();
    QVERIFY(server().webFault({{"call", "comment_tag/lists"}, {"mode", "status"}, {"status", 1}}));
    // The refused request brings no tag signal to wait for, so its end is seen at the manager. The
    // spy is made here so that the two earlier replies are not counted.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callCommentTag();
    QVERIFY(handled.wait(kReplyLimitMs));
    // Still the two signals from before: the good list and the empty one.
    QCOMPARE(tags.size(), 2);
}

// The arguments are type, text and tags. An empty one is left out of the request altogether, not
// sent as an empty value. The test uses no result signal and polls the server's journal until the
// request has arrived.
void TestLessonCalls::evaluationLeavesEmptyKeysOut() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    const int before = server().journalCount("comment/comment_add");
    // Chinese and an emoji reach the school as typed.
    const QString comment = QString::fromUtf8("讲解清楚 👍");
    wrapper.callComment("", comment, "");
    QTRY_COMPARE_WITH_TIMEOUT(server().journalCount("comment/comment_add"), before + 1, kReplyLimitMs);
    QJsonObject params = server().lastParams("comment/comment_add");
    QCOMPARE(params.value("comment_content").toString(), comment);
    QVERIFY(!params.contains("comment_type"));
    QVERIFY(!params.contains("comment_tag"));
    QCOMPARE(params.value("event_type").toString(), QString("2"));
    QCOMPARE(params.value("oct_id").toString(), QString("1"));
    QVERIFY(params.contains("user_session"));

    setRoomRecord(wrapper, "1001");
    // The reverse of the first call: type and tags are filled and the text is empty, so now
    // comment_content must be missing. With a room record the lesson id is "1001" instead of "1".
    wrapper.callComment("5", "", "1|3");
    QTRY_COMPARE_WITH_TIMEOUT(server().journalCount("comment/comment_add"), before + 2, kReplyLimitMs);
    params = server().lastParams("comment/comment_add");
    QCOMPARE(params.value("comment_type").toString(), QString("5"));
    QCOMPARE(params.value("comment_tag").toString(), QString("1|3"));
    QVERIFY(!params.contains("comment_content"));
    QCOMPARE(params.value("oct_id").toString(), QString("1001"));
}

// The refused row is a reply with a status other than 0, the last one a connection that brings no
// reply. Both must come out as false.
void TestLessonCalls::trialRatingFollowsTheServer_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << QJsonObject() << true;
    QTest::newRow("refused") << QJsonObject{{"mode", "status"}, {"status", 1}, {"error", "x"}} << false;
    QTest::newRow("connection refused") << QJsonObject{{"mode", "refuse"}} << false;
}

void TestLessonCalls::trialRatingFollowsTheServer() {
    QFETCH(QJsonObject, fault);
    if (!fault.isEmpty()) {
        fault.insert("call", "client/comment_add");
        QVERIFY(server().webFault(fault));
    }
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy finished(&wrapper, &ApiWrapper::testCommentFinished);
    wrapper.callTestComment(4, "", "");
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.size(), 1);
    QTEST(finished.at(0).at(0).toBool(), "accepted");
    const QJsonObject params = server().lastParams("client/comment_add");
    QCOMPARE(params.value("comment_star").toString(), QString("4"));
    // Unlike callComment(), this call sends its label and description even when they are empty.
    QVERIFY(params.contains("comment_label"));
    QVERIFY(params.contains("comment_desc"));
}

// The bound is cut down to whole seconds, not rounded: 12:00:00.000 and 12:00:00.999 must both
// send the number for 12:00:00. Without a bound the key is missing rather than 0.
void TestLessonCalls::historyBoundIsWholeSeconds() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy pages(&wrapper, &ApiWrapper::getFinishOrderList);
    wrapper.callClientFinishOrder();
    QVERIFY(pages.wait(kReplyLimitMs));
    QVERIFY(!server().lastParams("client/history").contains("max_time"));
    const QDateTime noon(QDate(2026, 5, 2), QTime(12, 0, 0));
    QStringList sent;
    for (const QDateTime& bound : {noon, noon.addMSecs(999)}) {
        wrapper.callClientFinishOrder(bound);
        QVERIFY(pages.wait(kReplyLimitMs));
        // Read before the next round, because lastParams() gives the parameters of the latest
        // call.
        sent.append(server().lastParams("client/history").value("max_time").toString());
    }
    // Computed from the same local time that was sent, so the result does not depend on the time
    // zone of the machine.
    const QString noonSeconds = QString::number(noon.toSecsSinceEpoch());
    QCOMPARE(sent, QStringList({noonSeconds, noonSeconds}));
    QCOMPARE(pages.size(), 3);
}

// Walks through the history as a caller would: the first page has no bound, and the end time of
// its last lesson becomes the bound of the next.
void TestLessonCalls::historyPagesTheStudentsLessons() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy pages(&wrapper, &ApiWrapper::getFinishOrderList);
    wrapper.callClientFinishOrder();
    QVERIFY(pages.wait(kReplyLimitMs));
    QVERIFY(pages.at(0).at(0).toBool());
    const QVariantList lessons = pages.at(0).at(1).toList();
    QStringList ids;
    for (const QVariant& lesson : lessons) ids.append(lesson.toMap().value("oct_id").toString());
    // Newest first: finished yesterday, then three days ago.
    QCOMPARE(ids, QStringList({"1004", "1006"}));
    const QVariantMap newest = lessons.first().toMap();
    QVERIFY(newest.value("end_time_id").toLongLong() > newest.value("start_time_id").toLongLong());
    QCOMPARE(newest.value("teacher_name").toString(), QString("Li Ming"));

    // The next page ends before the last lesson received: nothing older is left.
    const QDateTime bound = QDateTime::fromSecsSinceEpoch(lessons.last().toMap().value("end_time_id").toLongLong());
    // The bound itself is excluded. Lesson "1006" ends exactly then and must not come back, or
    // paging would repeat it without end.
    wrapper.callClientFinishOrder(bound);
    QVERIFY(pages.wait(kReplyLimitMs));
    // True with an empty list means the end of the history, not a failure.
    QCOMPARE(pages.at(1).at(0).toBool(), true);
    QCOMPARE(pages.at(1).at(1).toList(), QVariantList());
}

// The first two rows are successful replies without usable lessons, the others are failures. The
// list is empty in all five, so the flag alone tells the two groups apart.
void TestLessonCalls::historyReplies_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("result");
    QTest::newRow("empty data") << QJsonObject{{"mode", "status"}, {"status", 0}, {"data", QJsonArray()}} << true;
    QTest::newRow("data not an array") << QJsonObject{{"mode", "status"},
                                                      {"status", 0},
                                                      {"data", QJsonObject{{"a", 1}}}}
                                       << true;
    QTest::newRow("refused by the server") << QJsonObject{{"mode", "status"}, {"error", "no"}} << false;
    QTest::newRow("network error") << QJsonObject{{"mode", "refuse"}} << false;
    QTest::newRow("not JSON") << QJsonObject{{"mode", "notjson"}} << false;
}

// Each kind of reply must give exactly one signal, so that a caller loading a page is not left
// waiting. Every row has a fault, so it is set without the check for an empty object used in other
// tests.
void TestLessonCalls::historyReplies() {
    QFETCH(QJsonObject, fault);
    fault.insert("call", "client/history");
    QVERIFY(server().webFault(fault));
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy pages(&wrapper, &ApiWrapper::getFinishOrderList);
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callClientFinishOrder();
    QVERIFY(handled.wait(kReplyLimitMs));
    QCOMPARE(pages.size(), 1);
    QTEST(pages.at(0).at(0).toBool(), "result");
    QCOMPARE(pages.at(0).at(1).toList(), QVariantList());
}

// Runs the class with the given command line and returns the result of execTestsThenEndSdks(). The
// test object is a local variable and outlives the run, since the call returns after it.
int runLessonCallTests(int argc, char** argv) {
    TestLessonCalls tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_lessoncalls.moc"
