// The finished-lesson model against the local web services' history call.
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "localwebserver.h"
#include "roomlist/finishordermodel.h"
#include "roomlisttests.h"
#include "wapper/apiwrapper.h"

namespace {

// Fixed, so that the expected request bounds can be worked out from it.
const qint64 kNewestEnd = 1700000000;

// `count` finished lessons, newest first, ten minutes apart.
QJsonArray page(int count, qint64 newestEnd = kNewestEnd) {
    QJsonArray orders;
    for (int i = 0; i < count; ++i) {
        // With the default start, rows 0, 1 and 2 end at 1700000000, 1699999400 and 1699998800;
        // each begins an hour before its end. Ids restart at 2000 in every page, so two pages
        // share ids. The three flags come as a number, a text and a boolean on purpose, to
        // exercise the conversion.
        const qint64 end = newestEnd - i * 600;
        orders.append(QJsonObject{{"oct_id", QString::number(2000 + i)},
                                  {"start_time_id", end - 3600},
                                  {"end_time_id", end},
                                  {"teacher_name", "Li Ming"},
                                  {"course_name", QString("Lesson %1").arg(i)},
                                  {"teacher_pic", "http://127.0.0.1/p.png"},
                                  {"is_note", i % 2},
                                  {"is_report", "1"},
                                  {"is_courseware", false}});
    }
    return orders;
}

}  // namespace

// The model is one instance for the whole process, so rows and a pending request would carry over
// from one test to the next; init() resets it before each function. The log-in is done once for
// the class.
class TestFinishOrderModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logInAs("student1"); }
    void init();
    void cleanup() { server().clearWebFaults(); }

    void twoSelectsSendOneRequest();
    void nextPageAsksBeforeTheLastEnd();
    void emptyPageOnlyEndsAndRepeatsTheRequest();
    void failedRequestOnlyEnds();
    void rowsOutOfRangeAreEmpty();
    void rowRecordConvertsFlags_data();
    void rowRecordConvertsFlags();
    void resetDropsTheReplyUnderWay();

private:
    FinishOrderModel* model() { return FinishOrderModel::instance(); }
    // One select() and its reply; false when no reply came.
    bool selectAndWait();
};

void TestFinishOrderModel::init() {
    model()->reset();
    server().clearWebFaults();
}

bool TestFinishOrderModel::selectAndWait() {
    // The spy is set up before select() so that the signal cannot slip by. It takes the first
    // endSelect that comes, so no earlier request may still be under way. The signal also ends
    // failed and empty requests; true therefore says nothing about new rows.
    QSignalSpy ended(model(), &FinishOrderModel::endSelect);
    model()->select();
    return ended.wait(kReplyLimitMs);
}

void TestFinishOrderModel::twoSelectsSendOneRequest() {
    const int before = server().journalCount(kHistory);
    QSignalSpy began(model(), &FinishOrderModel::beginSelect);
    QSignalSpy changed(model(), &FinishOrderModel::listChanged);
    QSignalSpy ended(model(), &FinishOrderModel::endSelect);
    model()->select();
    // No event loop runs between the two calls, so the first request is still open here and the
    // second call must be swallowed without a signal of its own.
    model()->select();
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE(began.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(server().journalCount(kHistory), before + 1);
    // The demo student's own finished lessons, newest first; the first request names no bound.
    QVERIFY(!server().lastParams(kHistory).contains("max_time"));
    QCOMPARE(model()->size(), 2);
    QCOMPARE(model()->getOrderInfo(0).value("octId").toString(), QString("1004"));
    QCOMPARE(model()->getOrderInfo(0).value("name").toString(), QString("Geometry"));
    QVERIFY(model()->getOrderInfo(0).value("isNote").toBool());
    QVERIFY(model()->getOrderInfo(0).value("end").toDateTime() > model()->getOrderInfo(1).value("end").toDateTime());
}

void TestFinishOrderModel::nextPageAsksBeforeTheLastEnd() {
    QVERIFY(answerWith(kHistory, page(10)));
    QSignalSpy changed(model(), &FinishOrderModel::listChanged);
    QVERIFY(selectAndWait());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model()->size(), 10);
    // Row 9 is the oldest of the page and ends at 1700000000 - 5400 = 1699994600, the value the
    // next request must carry as its bound.
    const QVariantMap tenth = model()->getOrderInfo(9);
    QCOMPARE(tenth.value("end").toDateTime(), QDateTime::fromSecsSinceEpoch(kNewestEnd - 9 * 600));
    QCOMPARE(tenth.value("start").toDateTime(), QDateTime::fromSecsSinceEpoch(kNewestEnd - 9 * 600 - 3600));

    // This page continues at 1699994000, ten minutes below the bound. Its rows go behind the first
    // ten: row 10 has id 2000, the same as row 0, and the total of 13 shows that equal ids are not
    // merged.
    QVERIFY(answerWith(kHistory, page(3, kNewestEnd - 10 * 600)));
    QVERIFY(selectAndWait());
    QCOMPARE(server().lastParams(kHistory).value("max_time").toString(), QString::number(kNewestEnd - 9 * 600));
    QCOMPARE(model()->size(), 13);
    QCOMPARE(model()->getOrderInfo(10).value("octId").toString(), QString("2000"));
}

void TestFinishOrderModel::emptyPageOnlyEndsAndRepeatsTheRequest() {
    QVERIFY(answerWith(kHistory, page(4)));
    QVERIFY(selectAndWait());
    QVERIFY(answerWith(kHistory, QJsonArray()));
    QSignalSpy changed(model(), &FinishOrderModel::listChanged);
    QVERIFY(selectAndWait());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model()->size(), 4);
    // The oldest of the four rows ends at 1700000000 - 1800 = 1699998200. An empty page brings no
    // older end, so the following request must ask with the same bound.
    const QString bound = server().lastParams(kHistory).value("max_time").toString();
    QCOMPARE(bound, QString::number(kNewestEnd - 3 * 600));
    QVERIFY(answerWith(kHistory, QJsonArray()));
    QVERIFY(selectAndWait());
    QCOMPARE(server().lastParams(kHistory).value("max_time").toString(), bound);
}

void TestFinishOrderModel::failedRequestOnlyEnds() {
    // The refusal covers one request only; the second select reaches the real service and gets the
    // demo student's two lessons.
    QVERIFY(server().webFault(QJsonObject{{"call", kHistory}, {"mode", "refuse"}, {"count", 1}}));
    QSignalSpy changed(model(), &FinishOrderModel::listChanged);
    QVERIFY(selectAndWait());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model()->size(), 0);
    // Back to idle: the next select asks again.
    QVERIFY(selectAndWait());
    QCOMPARE(model()->size(), 2);
}

void TestFinishOrderModel::rowsOutOfRangeAreEmpty() {
    QVERIFY(selectAndWait());
    // The indexes just outside both ends: -1 and, with the two demo lessons loaded, 2.
    for (int index : {-1, model()->size()}) {
        const QVariantMap row = model()->getOrderInfo(index);
        for (const char* key : {"octId", "user", "name", "pic"}) QVERIFY(!row.value(key).isValid());
        // The dates are present in the record as the epoch, unlike the text fields, which are
        // unset; a missing date would give an invalid QDateTime and fail here.
        QCOMPARE(row.value("start").toDateTime(), QDateTime::fromMSecsSinceEpoch(0));
        QCOMPARE(row.value("end").toDateTime(), QDateTime::fromMSecsSinceEpoch(0));
        for (const char* key : {"isNote", "isReport", "isCourseware"}) QCOMPARE(row.value(key).toBool(), false);
    }
}

// The flag may arrive as text, number or boolean. Text counts as false when it is empty, "0" or
// "false" in whatever case; the row "FALSE" guards the case part.
void TestFinishOrderModel::rowRecordConvertsFlags_data() {
    QTest::addColumn<QJsonValue>("isNote");
    QTest::addColumn<bool>("expected");
    QTest::newRow("text 0") << QJsonValue("0") << false;
    QTest::newRow("text 1") << QJsonValue("1") << true;
    QTest::newRow("number 1") << QJsonValue(1) << true;
    QTest::newRow("number 0") << QJsonValue(0) << false;
    QTest::newRow("text false") << QJsonValue("FALSE") << false;
    QTest::newRow("empty text") << QJsonValue("") << false;
    QTest::newRow("true") << QJsonValue(true) << true;
}

void TestFinishOrderModel::rowRecordConvertsFlags() {
    QFETCH(QJsonValue, isNote);
    QJsonArray orders = page(1);
    // The array hands out a copy of the object, so the changed order has to be written back below.
    QJsonObject order = orders.at(0).toObject();
    order["is_note"] = isNote;
    orders[0] = order;
    QVERIFY(answerWith(kHistory, orders));
    QVERIFY(selectAndWait());
    // The other fields keep the values from page(): "1" as text must read as true and a plain
    // false as false, whatever the row under test puts into the note flag.
    QTEST(model()->getOrderInfo(0).value("isNote").toBool(), "expected");
    QCOMPARE(model()->getOrderInfo(0).value("isReport").toBool(), true);
    QCOMPARE(model()->getOrderInfo(0).value("isCourseware").toBool(), false);
    QCOMPARE(model()->getOrderInfo(0).value("user").toString(), QString("Li Ming"));
    QCOMPARE(model()->getOrderInfo(0).value("pic").toString(), QString("http://127.0.0.1/p.png"));
}

void TestFinishOrderModel::resetDropsTheReplyUnderWay() {
    // The delay keeps the reply out until after reset(), which follows select() at once.
    QVERIFY(server().webFault(QJsonObject{{"call", kHistory}, {"mode", "delay"}, {"delay_ms", 300}, {"count", 1}}));
    QSignalSpy ended(model(), &FinishOrderModel::endSelect);
    // The model must stay silent about the dropped reply, so its own signal cannot tell when to
    // look. The API client's signal shows that the reply has really come; only then do the zero
    // counts below prove anything.
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getFinishOrderList);
    model()->select();
    model()->reset();
    QVERIFY(reply.wait(kReplyLimitMs));
    QCOMPARE(ended.size(), 0);
    QCOMPARE(model()->size(), 0);
    // Idle again: a new request goes out and is taken.
    QVERIFY(selectAndWait());
    // Two rows are the second reply's alone; the dropped one has left nothing behind.
    QCOMPARE(model()->size(), 2);
}

int runFinishOrderModelTests(int argc, char** argv) {
    TestFinishOrderModel tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_finishordermodel.moc"
