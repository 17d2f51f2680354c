// The script bridge of the document and whiteboard pages through its script recorder: the hold of
// page changes, jumps, set-up scripts, tools, drawing steps and the whiteboard file. Short periods but
// for the Realtime functions.
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/zvdocobject.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/opdocpainter.h"
#include "webtestlogin.h"

namespace {

// Short periods in the same proportions as the product's.
ZvDocObject::Timings shortTimings() {
    ZvDocObject::Timings t;
    // Waits elsewhere are literals derived from these periods: the 60 ms gap inside a burst, the
    // 190 ms lower bounds and the 400 ms of silence. Change them together.
    t.holdMs = 200;
    t.reapplyMs = 20;
    t.delayedJumpMs = 200;
    return t;
}

// A bridge whose scripts, page records and drawing steps are recorded.
struct Recorded {
    // Kept in call order, so tests can compare whole lists or use the current size as a mark for
    // since().
    QStringList scripts;
    QList<QVariantMap> records;
    QList<QPair<QString, QString>> steps;
    // Declared last, so it is destroyed first: the outlets write into the lists above, which are
    // still alive if the bridge calls out while it is being torn down.
    std::unique_ptr<ZvDocObject> object;

    // The outlets capture this, so a Recorded must stay where it was built; moving it would leave
    // them writing into the old object.
    explicit Recorded(const ZvDocObject::Timings& timings = shortTimings()) {
        ZvDocObject::Outlets outlets;
        outlets.runScript = [this](const QString& s) { scripts << s; };
        outlets.sendPageInfo = [this](const QVariantMap& r) { records << r; };
        outlets.sendPainterInfo = [this](const QString& id, const QString& s) { steps << qMakePair(id, s); };
        object.reset(new ZvDocObject(nullptr, timings, outlets));
    }
    // With this, bridge-> calls the document object while bridge. reaches the recordings.
    ZvDocObject* operator->() { return object.get(); }
    // The scripts since `from`.
    QStringList since(int from) const { return scripts.mid(from); }
};

// The page's own message format: report(2, 0, 5) gives {"slide":2,"step":0,"lastSlideIndex":5}.
// The third number comes out as the count in pageChanged.
QString report(int slide, int step, int count) {
    return QString(R"({"slide":%1,"step":%2,"lastSlideIndex":%3})").arg(slide).arg(step).arg(count);
}

}  // namespace

// QtTest runs the private slots as tests, apart from init() and the _data functions. The class has
// Q_OBJECT inside a .cpp, so the .moc include at the end has to stay.
class TestZvDocObject : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so the role "2" that one test signs in
    // with does not leak into the next. Page records are expected under role "1".
    void init() { logInAsRole("1"); }

    void holdRealtime();
    void holdPassesTheLastOfABurst();
    void studentEmitsButSendsNoRecord();
    void notReadyAndNotJumpableShowsOnly();
    void jumpPostsStepBeforePage();
    void earlyJumpWaitsForLoadingEndNotPrepared();
    void earlyJumpRealtime();
    void setUpScripts_data();
    void setUpScripts();
    void pointerPenSendsOnlyThePointer();
    void earlyToolReachesThePageAfterLoadingEnd();
    void toolReapplyRealtime();
    void spreadsheetLoadEmitsAtOnce();
    void canEmit_data();
    void canEmit();
    void textsArriveUnchangedAsOneLiteral();
    void drawingStepsBeforeThePageWaitForIt();
    void outgoingDrawingStepPassesUnchanged();
    void whiteboardSaveOnlyOnRequestInsideTheCourseFolder();
    void canPenBeforeReadyChangesNothing();
    void openRequestsAndRelays();
    void pageFailureIsPassedOnNotTakenForAPage();
};

// The page's report of a document it could not show reaches the view with the script's error; the
// bridge stays not ready, and an error text that names a slide is no page report.
void TestZvDocObject::pageFailureIsPassedOnNotTakenForAPage() {
    Recorded bridge;
    QSignalSpy failed(bridge.object.get(), &ZvDocObject::pageFailed);
    QSignalSpy shown(bridge.object.get(), &ZvDocObject::pageShown);
    // The quoted word slide is there on purpose: a bridge that recognised page reports by that
    // word alone would take this error for one.
    bridge->pptChanged(QString("loadingFailed:InvalidPDFException: Invalid PDF structure. \"slide\"") +
                       QString(400, 'x'));
    QCOMPARE(failed.size(), 1);
    const QString reason = failed.first().first().toString();
    QVERIFY(reason.startsWith("InvalidPDFException: Invalid PDF structure."));
    // After the prefix the text has 51 + 400 = 451 characters, so exactly 300 shows that the
    // reason is cut and not passed on whole.
    QCOMPARE(reason.size(), 300);
    QVERIFY(shown.isEmpty());
    QVERIFY(!bridge->pageReady());
    QVERIFY(bridge.scripts.isEmpty());
}

void TestZvDocObject::holdRealtime() {
    Recorded bridge{ZvDocObject::Timings()};
    // No loadingEnd is sent here: permission to jump is enough for a report to be passed on.
    // Without either, the report only updates the page display, as notReadyAndNotJumpableShowsOnly
    // checks.
    bridge->setIsCanJump(true);
    QSignalSpy changed(bridge.object.get(), &ZvDocObject::pageChanged);
    QElapsedTimer clock;
    clock.start();
    bridge->pptChanged(report(2, 0, 5));
    QVERIFY(changed.wait(3000));
    // The bound is a little under a second because timers may fire slightly early. It pins the
    // default hold, which the short timings cannot do.
    QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(changed.first(), (QVariantList{2, 0, 5}));
    QCOMPARE(bridge.records.size(), 1);
}

void TestZvDocObject::holdPassesTheLastOfABurst() {
    Recorded bridge;
    bridge->pptChanged("loadingEnd");
    bridge->setDocId("doc.pptx");
    QSignalSpy changed(bridge.object.get(), &ZvDocObject::pageChanged);
    QElapsedTimer sinceLast;
    for (int page = 1; page <= 3; ++page) {
        // The reports are (1, 0), (2, 1) and (3, 2), all of 6 pages. The clock restarts with each
        // one, so after the loop it measures from the last.
        bridge->pptChanged(report(page, page - 1, 6));
        sinceLast.start();
        QTest::qWait(60);  // closer than the hold: one burst
    }
    QVERIFY(changed.wait(2000));
    // Proves that each report restarts the hold. Counted from the first report, a 200 ms hold
    // would end about 80 ms after the third, which was sent at about 120 ms.
    QVERIFY(sinceLast.elapsed() >= 190);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first(), (QVariantList{3, 2, 6}));
    // After the hold a change leaves at once.
    bridge->pptChanged(report(4, 0, 6));
    // Checked without waiting: once the hold has run out, the signal has to be emitted inside the
    // pptChanged call itself.
    QCOMPARE(changed.size(), 2);
    // One record for the whole burst and one for page 4, so records are held back together with
    // the signal.
    QCOMPARE(bridge.records.size(), 2);
    const QVariantMap record = bridge.records.last();
    QCOMPARE(record.value("docId").toString(), QString("doc.pptx"));
    QCOMPARE(record.value("page").toInt(), 4);
    QCOMPARE(record.value("count").toInt(), 6);
    QVERIFY(record.contains("h5Url") && record.contains("thumbUrls") && record.contains("title"));
    // Shown on the page: the count and, for a document, the page.
    QVERIFY(bridge.scripts.contains("zuvaPageCount(6);"));
    QVERIFY(bridge.scripts.contains("zuvaPage(4);"));
}

void TestZvDocObject::studentEmitsButSendsNoRecord() {
    // Replaces the role set by init() before the bridge is built, so the result does not depend on
    // when the bridge reads the role.
    logInAsRole("2");
    Recorded bridge;
    bridge->pptChanged("loadingEnd");
    QSignalSpy changed(bridge.object.get(), &ZvDocObject::pageChanged);
    bridge->pptChanged(report(2, 0, 3));
    // The signal is awaited first; otherwise the empty record list would only show that the hold
    // had not ended yet.
    QVERIFY(changed.wait(2000));
    QVERIFY(bridge.records.isEmpty());
}

void TestZvDocObject::notReadyAndNotJumpableShowsOnly() {
    Recorded bridge;
    QSignalSpy changed(bridge.object.get(), &ZvDocObject::pageChanged);
    bridge->pptChanged(report(3, 0, 4));
    // Comparing the whole list fixes the order, count before page, and shows that nothing else was
    // run.
    QCOMPARE(bridge.scripts, (QStringList{"zuvaPageCount(4);", "zuvaPage(3);"}));
    QTest::qWait(400);  // twice the hold: nothing may come
    QVERIFY(changed.isEmpty());
    QVERIFY(bridge.records.isEmpty());
}

void TestZvDocObject::jumpPostsStepBeforePage() {
    Recorded bridge;
    bridge->pptChanged("loadingEnd");
    // Marks the position after loadingEnd, so the check below covers only what the jump adds.
    const int from = bridge.scripts.size();
    bridge->jumpPpt(5, 2);
    // The order flips between call and message: jumpPpt takes page, then step, while the posted
    // text has step, then page. Page 5 at step 2 becomes 2:5.
    QCOMPARE(bridge.since(from), QStringList{"window.postMessage('JUMP_ANIM:2:5','*');"});
    bridge->onJumpPpt(7);
    // onJumpPpt takes only a page, and the step sent with it is 0.
    QCOMPARE(bridge.scripts.last(), QString("window.postMessage('JUMP_ANIM:0:7','*');"));
}

void TestZvDocObject::earlyJumpWaitsForLoadingEndNotPrepared() {
    Recorded bridge;
    // Nothing is loaded yet, so the jump is stored. There is room for one: the call for page 6
    // below overwrites this one.
    bridge->jumpPpt(4, 1);
    bridge->jumpPpt(6, 0);  // a later one replaces it
    // zuvaPrepared makes the bridge ready and runs the set-up scripts, but must not release the
    // stored jump. That is why the check below looks for the one message and not for an empty
    // list.
    bridge->pptChanged("zuvaPrepared");
    QTest::qWait(400);
    const QString posted = "window.postMessage('JUMP_ANIM:0:6','*');";
    QVERIFY(!bridge.scripts.contains(posted));
    QElapsedTimer clock;
    clock.start();
    bridge->pptChanged("loadingEnd");
    QTRY_VERIFY_WITH_TIMEOUT(bridge.scripts.contains(posted), 2000);
    // The delay counts from loadingEnd, not from the jump call, which by now is more than 400 ms
    // old.
    QVERIFY(clock.elapsed() >= 190);
    // The replaced jump must not be posted either, not even ahead of the later one.
    QVERIFY(!bridge.scripts.contains("window.postMessage('JUMP_ANIM:1:4','*');"));
}

void TestZvDocObject::earlyJumpRealtime() {
    Recorded bridge{ZvDocObject::Timings()};
    bridge->jumpPpt(3, 0);
    QElapsedTimer clock;
    clock.start();
    bridge->pptChanged("loadingEnd");
    QTRY_VERIFY_WITH_TIMEOUT(bridge.scripts.contains("window.postMessage('JUMP_ANIM:0:3','*');"), 3000);
    // Pins the default delay of a stored jump at about a second, measured from loadingEnd.
    QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
}

void TestZvDocObject::setUpScripts_data() {
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<bool>("ppt");
    QTest::addColumn<bool>("white");
    QTest::addColumn<QStringList>("scripts");
    // The id matches the one setUpScripts() sets. In the rows below, zuvaPaging(1) belongs to
    // documents for both roles, zuvaNavi(1) to a teacher's document, and zuvaFilp(0) to a
    // student's document or whiteboard.
    const QString init = "zuvaCanvasInit(\"u7\");";
    QTest::newRow("teacher document") << true << true << false
                                      << QStringList{init, "zuvaCursor(1);", "zuvaNavi(1);", "zuvaPaging(1);"};
    QTest::newRow("student document") << false << true << false
                                      << QStringList{init, "zuvaCursor(1);", "zuvaFilp(0);", "zuvaPaging(1);"};
    QTest::newRow("teacher whiteboard") << true << false << true << QStringList{init, "zuvaCursor(1);"};
    QTest::newRow("student whiteboard") << false << false << true
                                        << QStringList{init, "zuvaCursor(1);", "zuvaFilp(0);"};
    // With neither kind set the role makes no difference: this student row has no zuvaFilp(0),
    // unlike the two student rows above.
    QTest::newRow("neither") << false << false << false << QStringList{init, "zuvaCursor(1);"};
}

void TestZvDocObject::setUpScripts() {
    QFETCH(bool, teacher);
    QFETCH(bool, ppt);
    QFETCH(bool, white);
    QFETCH(QStringList, scripts);
    Recorded bridge;
    // Kind, role and user id are all set before zuvaPrepared, because the scripts are built from
    // them inside that call.
    bridge->setIsPpt(ppt);
    bridge->setIsWhite(white);
    bridge->setIsTeacher(teacher);
    bridge->setUserId("u7");
    QSignalSpy loaded(bridge.object.get(), &ZvDocObject::pptLoaded);
    bridge->pptChanged("zuvaPrepared");
    QCOMPARE(loaded.size(), 1);
    QVERIFY(bridge->pageReady());
    // Then the stored tool (none: the edit mode) is applied at once, when drawing is allowed.
    QStringList expected = scripts;
    // No row calls setIsCanPen, so setIsPpt alone brings this script. A teacher's document thus
    // expects five scripts, a teacher's whiteboard just its two.
    if (ppt) expected << "zuvaEdit();";
    QCOMPARE(bridge.scripts, expected);
}

void TestZvDocObject::pointerPenSendsOnlyThePointer() {
    Recorded bridge;
    bridge->setIsCanPen(true);
    bridge->pptChanged("loadingEnd");
    int from = bridge.scripts.size();
    bridge->setPenInfo(3, 5, Qt::red);
    // For tool 3 the width 5 and the colour red are dropped; the page gets the mode alone.
    QCOMPARE(bridge.since(from), QStringList{"zuvaPointer();"});
    from = bridge.scripts.size();
    bridge->setPenInfo(2, 4, QColor(1, 2, 255));
    // Tool 2 sends mode, width and colour in that order. The components 1, 2 and 255 become 01, 02
    // and ff, which shows the padding to two lower-case hex digits.
    QCOMPARE(bridge.since(from), (QStringList{"FluorescentPen();", "zuvaLineWidth(4);", "zuvaColor(\"#0102ff\");"}));
}

void TestZvDocObject::earlyToolReachesThePageAfterLoadingEnd() {
    Recorded bridge;
    bridge->setIsCanPen(true);
    // Three tool choices before the page exists, with a shape between two pens. Only the last may
    // survive, and the exact list compared at the end would show any trace of the shape.
    bridge->setPenInfo(1, 6, Qt::green);
    bridge->setShape(2, 3, Qt::blue);
    bridge->setPenInfo(1, 6, Qt::green);
    QVERIFY(bridge.scripts.isEmpty());
    bridge->pptChanged("loadingEnd");
    // Still empty right after loadingEnd: the stored tool follows after the re-apply period, not
    // inside this call. With zuvaPrepared it is applied at once, as setUpScripts() checks.
    QVERIFY(bridge.scripts.isEmpty());
    const QStringList pen{"zuvaPen();", "zuvaLineWidth(6);", "zuvaColor(\"#00ff00\");"};
    QTRY_COMPARE_WITH_TIMEOUT(bridge.scripts, pen, 2000);
}

void TestZvDocObject::toolReapplyRealtime() {
    Recorded bridge{ZvDocObject::Timings()};
    bridge->setIsCanPen(true);
    bridge->setPenEraserMode(8);
    QElapsedTimer clock;
    clock.start();
    bridge->pptChanged("loadingEnd");
    QTRY_COMPARE_WITH_TIMEOUT(bridge.scripts, (QStringList{"zuvaEraser();", "zuvaLineWidth(8);"}), 2000);
    // Pins the default re-apply period at about 100 ms, with 5 ms left for a timer that fires
    // early.
    QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
}

void TestZvDocObject::spreadsheetLoadEmitsAtOnce() {
    Recorded bridge;
    QSignalSpy changed(bridge.object.get(), &ZvDocObject::pageChanged);
    bridge->setPptUrl("http://files/a.pptx");
    bridge->urlLoadFinished();
    // A finished load is no page change for a presentation; its page reports bring those.
    QVERIFY(changed.isEmpty());
    bridge->setPptUrl("http://files/sheet.xlsx");
    bridge->urlLoadFinished();
    // Emitted inside urlLoadFinished, without loadingEnd or a page report. A spreadsheet counts as
    // one page: page 1, step 0, count 1.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first(), (QVariantList{1, 0, 1}));
}

void TestZvDocObject::canEmit_data() {
    // In the QPoints x is the page and y the step. targetKept tells whether the jump target is
    // still remembered after the report has been judged.
    QTest::addColumn<QPoint>("origin");  // page, step of the report when the jump was posted
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QPoint>("reportAt");
    QTest::addColumn<bool>("emits");
    QTest::addColumn<bool>("targetKept");
    // Reaching the target is swallowed, since the jump itself caused it, and ends the wait for it.
    QTest::newRow("at the target") << QPoint(1, 0) << QPoint(3, 1) << QPoint(3, 1) << false << false;
    QTest::newRow("forward, on the way") << QPoint(1, 0) << QPoint(3, 2) << QPoint(3, 1) << false << true;
    // Page 2 lies between 1 and 3 and still passes: on a forward jump a report from an in-between
    // page drops the target, while an earlier step of the target page, as in the row above, is
    // held.
    QTest::newRow("forward, elsewhere") << QPoint(1, 0) << QPoint(3, 2) << QPoint(2, 0) << true << false;
    // Going back from page 5 to 2, both page 4 and a later step of page 2 count as still on the
    // way. Only a position before the target, as in the third backward row, passes and drops it.
    QTest::newRow("backward, beyond") << QPoint(5, 0) << QPoint(2, 1) << QPoint(4, 0) << false << true;
    QTest::newRow("backward, same page after") << QPoint(5, 0) << QPoint(2, 1) << QPoint(2, 3) << false << true;
    QTest::newRow("backward, before") << QPoint(5, 0) << QPoint(2, 1) << QPoint(1, 0) << true << false;
    // The one row where a report passes and the target stays: the jump led to the position the
    // page was already at, so no report lies between.
    QTest::newRow("same page, same step") << QPoint(2, 1) << QPoint(2, 1) << QPoint(2, 0) << true << true;
    QTest::newRow("same page, between") << QPoint(2, 0) << QPoint(2, 3) << QPoint(2, 2) << false << true;
    QTest::newRow("same page, outside") << QPoint(2, 0) << QPoint(2, 3) << QPoint(2, 5) << true << false;
    QTest::newRow("same page, other page") << QPoint(2, 0) << QPoint(2, 3) << QPoint(4, 0) << true << false;
}

void TestZvDocObject::canEmit() {
    QFETCH(QPoint, origin);
    QFETCH(QPoint, target);
    QFETCH(QPoint, reportAt);
    QFETCH(bool, emits);
    QFETCH(bool, targetKept);
    Recorded bridge;
    bridge->pptChanged("loadingEnd");
    // Sets the position the jump starts from, so it has to come before jumpPpt. loadingEnd comes
    // earlier still, because otherwise the jump would be stored and not posted.
    bridge->onPageChnaged(origin.x(), origin.y(), 9);
    bridge->jumpPpt(target.x(), target.y());
    auto call = [&](int page, int step) -> QVariant {
        bool result = false;
        // Called by name, so the test compiles whatever access canEmit has. The connection must be
        // direct, because the return value is read straight away.
        if (!QMetaObject::invokeMethod(bridge.object.get(), "canEmit", Qt::DirectConnection, Q_RETURN_ARG(bool, result),
                                       Q_ARG(int, page), Q_ARG(int, step)))
            return QVariant();  // not reachable: compares unequal to any bool
        return result;
    };
    // The calls change state, so their order matters. For "forward, on the way" they give false at
    // (3, 1), false at the target (3, 2), which clears it, and then true.
    QCOMPARE(call(reportAt.x(), reportAt.y()), QVariant(emits));
    // A kept target still holds back a report at the target itself; a cleared one lets it through.
    QCOMPARE(call(target.x(), target.y()), QVariant(!targetKept));
    // No target at all: everything passes.
    QCOMPARE(call(target.x(), target.y()), QVariant(true));
}

void TestZvDocObject::textsArriveUnchangedAsOneLiteral() {
    Recorded bridge;
    bridge->setDocId("doc.pdf");
    // Drawing steps wait until the page is ready, so this comes before the first one is received.
    bridge->onPptLoaded();
    // Holds what could end or break a script string: a quote, a backslash, a line break, a closing
    // script tag, a closing bracket with a further call, and the separator U+2028.
    const QString step = "a\"quote\\back\nline</script>');zuvaClear();//\u2028end";
    emit OpDocPainter::instance(104)->painterInfoReceive("doc.pdf", step);
    emit OpDocPainter::instance(104)->painterInfoReceive("other.pdf", "ignored");
    emit OpDocPainter::instance(104)->painterInfoReceive("", "ignored");
    // Just the step with this bridge's document id gets through; another id and an empty one are
    // dropped.
    QCOMPARE(bridge.scripts.size(), 1);
    const QString script = bridge.scripts.first();
    QVERIFY(script.startsWith("zuvaAction(\"") && script.endsWith("\");"));
    // Cuts out the argument with its quotes. For zuvaAction("{}"); that is 17 - 13 = 4 characters
    // from position 11, which gives "{}".
    const QString literal = script.mid(QString("zuvaAction(").size(), script.size() - QString("zuvaAction();").size());
    QJsonParseError error;
    // Wrapped in brackets because the parser wants an array or object at the top. One element
    // afterwards means the text did not split into several values.
    const QJsonDocument parsed = QJsonDocument::fromJson(("[" + literal + "]").toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(parsed.array().size(), 1);
    QCOMPARE(parsed.array().first().toString(), step);
    // Nothing of the text stands outside the literal: no raw quote, line break or separator.
    QVERIFY(!literal.mid(1, literal.size() - 2).contains(QRegularExpression("(?<!\\\\)\"")));
    // Parsing alone would miss U+2028: JSON allows it raw inside a string, while older JavaScript
    // takes it as a line end.
    QVERIFY(!literal.contains('\n') && !literal.contains(QChar(0x2028)));
    // The same for every text put into a script.
    for (auto run : {&ZvDocObject::addPic, &ZvDocObject::loadWhite, &ZvDocObject::setPptAction}) {
        bridge.scripts.clear();
        (bridge.object.get()->*run)(step);
        QCOMPARE(bridge.scripts.size(), 1);
        QVERIFY(bridge.scripts.first().contains(literal));
    }
    bridge.scripts.clear();
    bridge->setUserId(step);
    bridge->pptChanged("zuvaPrepared");
    // The user id goes through the same quoting, so the literal cut out above must reappear here
    // unchanged.
    QCOMPARE(bridge.scripts.first(), "zuvaCanvasInit(" + literal + ");");
}

// The whiteboard's page loads at its first show: the class's drawing steps that came before reach
// the page once it is ready, in order, and later ones at once.
void TestZvDocObject::drawingStepsBeforeThePageWaitForIt() {
    Recorded bridge;
    bridge->setDocId("whiteBoard");
    bridge->setIsWhite(true);
    const QStringList early{R"({"tool":"pen","points":[[0.1,0.2]]})", R"({"tool":"line","points":[[0.3,0.4]]})"};
    for (const QString& step : early) emit OpDocPainter::instance(104)->painterInfoReceive("whiteBoard", step);
    // Steps for another document must not be queued either; the exact list below would show a
    // third entry.
    emit OpDocPainter::instance(104)->painterInfoReceive("doc.pdf", "ignored");
    QVERIFY(bridge.scripts.isEmpty());
    bridge->pptChanged("loadingEnd");
    bridge->pptChanged("zuvaPrepared");
    // Filtered because becoming ready also runs set-up scripts, which are not the subject here.
    QStringList actions = bridge.scripts.filter(QRegularExpression("^zuvaAction\\("));
    // The expected text is built with the bridge's own quoting, so this checks order and number;
    // textsArriveUnchangedAsOneLiteral checks the quoting.
    QCOMPARE(actions, QStringList({"zuvaAction(" + ZvDocObject::scriptString(early.at(0)) + ");",
                                   "zuvaAction(" + ZvDocObject::scriptString(early.at(1)) + ");"}));
    emit OpDocPainter::instance(104)->painterInfoReceive("whiteBoard", "{}");
    actions = bridge.scripts.filter(QRegularExpression("^zuvaAction\\("));
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.last(), QString("zuvaAction(\"{}\");"));
}

void TestZvDocObject::outgoingDrawingStepPassesUnchanged() {
    Recorded bridge;
    bridge->setDocId("whiteBoard");
    const QString step = R"({"tool":"pen","points":[[0.1,0.2]]})";
    // The opposite direction: a step drawn on the page leaves through sendPainterInfo with the
    // current document id, raw and without the quoting used for scripts.
    bridge->pptPaint(step);
    QCOMPARE(bridge.steps.size(), 1);
    QCOMPARE(bridge.steps.first().first, QString("whiteBoard"));
    QCOMPARE(bridge.steps.first().second, step);
}

void TestZvDocObject::whiteboardSaveOnlyOnRequestInsideTheCourseFolder() {
    QTemporaryDir course;
    QTemporaryDir elsewhere;
    QVERIFY(course.isValid() && elsewhere.isValid());
    // Has to be set before any saveWhite call, since the path is checked against this folder.
    PathSettings().setCourseDir(course.path());
    Recorded bridge;
    QSignalSpy saved(bridge.object.get(), &ZvDocObject::savePptFinsihed);
    // Unasked: nothing written.
    bridge->pptSave("board-1");
    QVERIFY(saved.isEmpty());
    // Outside the course folder (directly or through ".."): refused, the page is not asked.
    for (const QString& path : {elsewhere.filePath("b.json"), course.path() + "/../b.json"}) {
        bridge.scripts.clear();
        bridge->saveWhite(path);
        QVERIFY(bridge.scripts.isEmpty());
        // A refused request must leave nothing pending: content the page sends afterwards has no
        // file to go to.
        bridge->pptSave("board-2");
        QVERIFY(saved.isEmpty());
    }
    QVERIFY(!QFile::exists(elsewhere.filePath("b.json")));
    // Inside: written once per request.
    QDir(course.path()).mkpath("course");
    const QString inside = course.filePath("course/board.json");
    // Saving takes two steps: saveWhite remembers the path and asks the page with zuvaSave(), then
    // the page hands over its content through pptSave, which writes the file.
    bridge->saveWhite(inside);
    QCOMPARE(bridge.scripts.last(), QString("zuvaSave();"));
    bridge->pptSave("board-3");
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toString(), inside);
    // The request was used up by board-3, so this content is ignored; the file is read below to
    // show it still holds the first.
    bridge->pptSave("board-4");
    QCOMPARE(saved.size(), 1);
    QFile file(inside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("board-3"));
    file.close();
    // A write that fails (a folder in the file's place) is not reported as saved.
    QDir(course.path()).mkpath("course/taken");
    bridge->saveWhite(course.filePath("course/taken"));
    bridge->pptSave("board-5");
    QCOMPARE(saved.size(), 1);
    // The page cannot call the save itself.
    QCOMPARE(bridge->metaObject()->indexOfMethod("saveWhite(QString)"), -1);
}

void TestZvDocObject::canPenBeforeReadyChangesNothing() {
    Recorded bridge;
    bridge->setIsCanJump(true);
    // Before the page is ready this call must neither withdraw the right to jump nor run a script.
    // The same call after loadingEnd does both.
    bridge->setIsCanPen(false);
    QVERIFY(bridge->isCanJump());
    QVERIFY(bridge.scripts.isEmpty());
    bridge->pptChanged("loadingEnd");
    bridge->setIsCanPen(false);
    QVERIFY(!bridge->isCanJump());
    QCOMPARE(bridge.scripts.last(), QString("zuvaFilp(0);"));
}

void TestZvDocObject::openRequestsAndRelays() {
    Recorded bridge;
    QSignalSpy files(bridge.object.get(), &ZvDocObject::zuvaOpenFileSend);
    QSignalSpy pictures(bridge.object.get(), &ZvDocObject::zuvaOpenPictureSend);
    // The mime value picks the signal: "PDF" goes to the file signal with name and url, "img" to
    // the picture signal. An unknown type and text that is not JSON cause neither.
    bridge->zuvaOpenFile(R"({"name":"a","url":"u1","mime":"PDF"})");
    bridge->zuvaOpenFile(R"({"name":"b","url":"u2","mime":"img"})");
    bridge->zuvaOpenFile(R"({"name":"c","url":"u3","mime":"exe"})");
    bridge->zuvaOpenFile("not json");
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first(), (QVariantList{"a", "u1"}));
    QCOMPARE(pictures.size(), 1);
    QSignalSpy skip(bridge.object.get(), &ZvDocObject::openPptSkip);
    // The third value, the page count 7, is what pptSkip passes on below, not the current page 2.
    bridge->onPageChnaged(2, 0, 7);
    bridge->pptSkip();
    QCOMPARE(skip.first().first().toInt(), 7);
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestZvDocObject>(argc, argv); }

#include "tst_zvdocobject.moc"
