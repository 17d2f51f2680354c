// Class notes against the local web services, a demo student signed on: the save (uploads, then the
// note text) with its faults, and the note view reading notes back, offscreen.
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>
#include <algorithm>
#include <ctime>

#include "clienttestmain.h"
#include "guiwatchdog.h"
#include "notetestsupport.h"
#include "room/toolbar/noteblock.h"
#include "room/toolbar/notetext.h"

using namespace notetest;

namespace {

NoteWidget::Timings shortTimings() {
    NoteWidget::Timings timings;
    timings.scrollMs = 20;
    timings.save.stepLimitMs = 5000;
    return timings;
}

// Writes `text` into a block's field, as the student does under a grab.
void write(AutoHeightTextEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

}  // namespace

class NotesTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer m_server;
    QTranslator m_translator;

    int calls(const QString& call) const { return m_server.journalCount(call); }
    // An editable view of the joined lesson with its saved notes loaded.
    void loadEditable(NoteWidget& view) {
        QSignalSpy details(ApiWrapper::instance(), &ApiWrapper::noteDetails);
        view.setEditable(true);
        QVERIFY(details.wait(kReplyLimitMs));
    }
    // Two new blocks "a" and "b" in an editable view.
    void addTwoBlocks(NoteWidget& view) {
        view.addPixmap(picture(320, 180, Qt::red));
        write(texts(&view).last(), "a");
        view.addPixmap(picture(320, 180, Qt::blue));
        write(texts(&view).last(), "b");
    }
    static bool saveAndWait(NoteWidget& view, bool expected) {
        QSignalSpy saved(&view, &NoteWidget::saved);
        if (!view.saveAll()) return false;
        return saved.wait(kReplyLimitMs) && saved.count() == 1 && saved.first().first().toBool() == expected;
    }
    // The last `count` blocks (the ones the test added after the saved ones loaded): editable or saved.
    static void expectEditable(NoteWidget& view, bool editable, int count = 2) {
        const QList<NoteBlock*>& blocks = view.model()->blocks();
        QVERIFY(blocks.size() >= count);
        for (NoteBlock* block : blocks.mid(blocks.size() - count)) {
            QCOMPARE(block->edit()->isReadOnly(), !editable);
            QCOMPARE(block->picture()->isEditable(), editable);
            QCOMPARE(block->isSaved(), !editable);
        }
    }

private slots:
    void initTestCase() { QVERIFY(startAsStudent(m_server, m_translator)); }
    void init() { joinLesson(kRunningLesson); }
    void cleanup() { m_server.clearWebFaults(); }

    // ---- the save

    void nothingUnsavedSendsNothing() {
        NoteWidget view(nullptr, shortTimings());
        loadEditable(view);
        const int uploads = calls("client/note_upload");
        const int adds = calls("client/note_add");
        QVERIFY(saveAndWait(view, true));
        QCOMPARE(calls("client/note_upload"), uploads);
        QCOMPARE(calls("client/note_add"), adds);
    }

    // Each picture goes up (address, then PUT) before the next; one note_add carries both blocks; a
    // fresh view shows them saved, with their pictures from the store.
    void twoBlocksAreUploadedThenSaved() {
        joinLesson("1006");
        NoteWidget view(nullptr, shortTimings());
        loadEditable(view);
        addTwoBlocks(view);
        QSignalSpy uploaded(ApiWrapper::instance(), &ApiWrapper::uploadNoteImageFinished);
        const int uploads = calls("client/note_upload");
        const int puts = calls("upload/put");
        const int adds = calls("client/note_add");
        QVERIFY(saveAndWait(view, true));
        QCOMPARE(calls("client/note_upload"), uploads + 2);
        QCOMPARE(calls("upload/put"), puts + 2);
        QCOMPARE(calls("client/note_add"), adds + 1);
        QCOMPARE(uploaded.count(), 2);
        const QString expected = "[txt]a[txt]---OV_NOTE---[url]" + uploaded.at(0).at(1).toString() +
                                 "[url]---OV_NOTE---[txt]b[txt]---OV_NOTE---[url]" + uploaded.at(1).at(1).toString() +
                                 "[url]";
        QCOMPARE(m_server.lastParams("client/note_add").value("note_content").toString(), expected);
        expectEditable(view, false);

        NoteWidget fresh(nullptr, shortTimings());
        loadEditable(fresh);
        QCOMPARE(plainTexts(&fresh), (QStringList{"a", "b"}));
        expectEditable(fresh, false);
        for (NoteImageWidget* box : pictures(&fresh)) {
            QVERIFY(box->isSaved());
            QTRY_COMPARE_WITH_TIMEOUT(box->pixmap().size(), QSize(320, 180), kReplyLimitMs);
            QCOMPARE(box->size(), QSize(196, 110));
        }
    }

    // Lines of Chinese under three grabs make a note text too long for one request line: it goes in
    // parts, each a note entry of its own; every block is saved and a fresh view shows them all.
    void longNotesAreSavedInParts() {
        joinLesson("1006");
        NoteWidget view(nullptr, shortTimings());
        loadEditable(view);
        QStringList written;
        for (int i = 0; i < 3; ++i) {
            view.addPixmap(picture(64, 64, QColor(60 * i, 90, 200)));
            written << QString(300, QChar(0x8BB0)) + QString::number(i);
            texts(&view).last()->setPlainText(written.last());
        }
        const int adds = calls("client/note_add");
        QVERIFY(saveAndWait(view, true));
        QVERIFY(calls("client/note_add") > adds + 1);
        expectEditable(view, false, 3);

        NoteWidget fresh(nullptr, shortTimings());
        loadEditable(fresh);
        const QStringList shown = plainTexts(&fresh);
        QCOMPARE(shown.mid(shown.size() - 3), written);
    }

    // The second upload fails (the fault is set once the first has finished): nothing is saved, no
    // note text is sent, and the next save uploads both pictures again.
    void failedSecondUploadSavesNothing() {
        NoteWidget view(nullptr, shortTimings());
        loadEditable(view);
        addTwoBlocks(view);
        int results = 0;
        const QMetaObject::Connection faultAfterFirst =
            connect(ApiWrapper::instance(), &ApiWrapper::uploadNoteImageFinished, this, [&] {
                if (++results == 1)
                    QVERIFY(m_server.webFault(
                        {{"call", "client/note_upload"}, {"mode", "status"}, {"status", 1}, {"error", "store full"}}));
            });
        const int uploads = calls("client/note_upload");
        const int adds = calls("client/note_add");
        QVERIFY(saveAndWait(view, false));
        disconnect(faultAfterFirst);
        QCOMPARE(calls("client/note_upload"), uploads + 2);
        QCOMPARE(calls("client/note_add"), adds);
        expectEditable(view, true);

        m_server.clearWebFaults();
        QVERIFY(saveAndWait(view, true));
        QCOMPARE(calls("client/note_upload"), uploads + 4);
        QCOMPARE(calls("client/note_add"), adds + 1);
        expectEditable(view, false);
    }

    void failedNoteAddLeavesBlocksEditable() {
        NoteWidget view(nullptr, shortTimings());
        loadEditable(view);
        addTwoBlocks(view);
        QVERIFY(m_server.webFault({{"call", "client/note_add"}, {"mode", "status"}, {"status", 1}, {"error", "no"}}));
        QVERIFY(saveAndWait(view, false));
        expectEditable(view, true);
    }

    // A reply to another note text (the test's own call, answered while the save's own is held)
    // does not end the save.
    void replyForAnotherTextDoesNotEndTheSave() {
        NoteWidget view(nullptr, shortTimings());
        loadEditable(view);
        view.addPixmap(picture(64, 64, Qt::green));
        QVERIFY(m_server.webFault({{"call", "client/note_add"}, {"mode", "delay"}, {"delay_ms", 1500}, {"count", 1}}));
        QSignalSpy saved(&view, &NoteWidget::saved);
        QSignalSpy replies(ApiWrapper::instance(), &ApiWrapper::noteAdded);
        const int adds = calls("client/note_add");
        QVERIFY(view.saveAll());
        QTRY_COMPARE_WITH_TIMEOUT(calls("client/note_add"), adds + 1, kReplyLimitMs);
        ApiWrapper::instance()->callNoteSave("other text");
        QTRY_VERIFY_WITH_TIMEOUT(!replies.isEmpty(), kReplyLimitMs);
        QCOMPARE(replies.first().at(1).toString(), QString("other text"));
        // The model's queued handling of that reply.
        QCoreApplication::processEvents();
        QCOMPARE(saved.count(), 0);
        QVERIFY(saved.wait(kReplyLimitMs));
        QVERIFY(saved.first().first().toBool());
        QCOMPARE(replies.size(), 2);
    }

    // A server that never answers ends the save at the step limit; a second save meanwhile is refused.
    void silentServerEndsAtTheLimit() {
        NoteWidget::Timings timings = shortTimings();
        timings.save.stepLimitMs = 300;
        NoteWidget view(nullptr, timings);
        loadEditable(view);
        view.addPixmap(picture(64, 64, Qt::yellow));
        QVERIFY(m_server.webFault({{"call", "client/note_add"}, {"mode", "silence"}}));
        QSignalSpy saved(&view, &NoteWidget::saved);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(view.saveAll());
        QVERIFY(!view.saveAll());
        QVERIFY(saved.wait(kReplyLimitMs));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toBool(), false);
        // The limit is a coarse timer, which may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= 300 * 95 / 100, qPrintable(QString::number(clock.elapsed())));
        expectEditable(view, true, 1);
    }

    // Blocks removed while the save runs (one being uploaded, one not reached yet) are left out.
    void removedBlocksAreLeftOut() {
        NoteWidget view(nullptr, shortTimings());
        loadEditable(view);
        const int loaded = view.model()->blockCount();
        for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            view.addPixmap(picture(64, 64, colour));
            write(texts(&view).last(), colour.name());
        }
        QVERIFY(
            m_server.webFault({{"call", "client/note_upload"}, {"mode", "delay"}, {"delay_ms", 1000}, {"count", 1}}));
        const int uploads = calls("client/note_upload");
        QSignalSpy saved(&view, &NoteWidget::saved);
        QVERIFY(view.saveAll());
        QTRY_COMPARE_WITH_TIMEOUT(calls("client/note_upload"), uploads + 1, kReplyLimitMs);
        QList<NoteImageWidget*> boxes = pictures(&view);
        boxes.at(loaded)->findChild<QPushButton*>("deleteButton")->click();
        boxes.last()->findChild<QPushButton*>("deleteButton")->click();
        QVERIFY(saved.wait(kReplyLimitMs));
        QVERIFY(saved.first().first().toBool());
        QCOMPARE(calls("client/note_upload"), uploads + 2);
        const QList<NoteText::Block> sent =
            NoteText::read(m_server.lastParams("client/note_add").value("note_content").toString());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().text, QColor(Qt::green).name());
        QCOMPARE(plainTexts(&view).mid(loaded), QStringList{QColor(Qt::green).name()});
        QCOMPARE(view.model()->blockCount(), loaded + 1);
    }

    // ---- the note view

    // The finished-lessons style: header, blocks read-only with 900-wide pictures, zoom on double-click.
    void finishedLessonShowsHeaderAndZooms() {
        // A 1280 x 720 picture in the store, in a note the view is given as the server's answer.
        QSignalSpy uploaded(ApiWrapper::instance(), &ApiWrapper::uploadNoteImageFinished);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture(1280, 720, Qt::darkRed).save(&buffer, "jpg");
        ApiWrapper::instance()->callNoteImageUpload(jpeg, "jpg");
        QVERIFY(uploaded.wait(kReplyLimitMs));
        const QString address = uploaded.first().at(1).toString();
        QVERIFY(!address.isEmpty());
        const QVariantMap info{{"course_name", "Geometry"},
                               {"teacher_name", "teacher"},
                               {"start_time_id", 1551434400},
                               {"end_time_id", 1551436800}};
        const QVariantList notes{QVariantMap{{"note_content", NoteText::writeBlock("angles", address)}}};

        for (const bool scaled : {true, false}) {
            NoteWidget view(nullptr, shortTimings());
            view.setImageWidth(900);
            view.setScaled(scaled);
            view.setNoSave(true);
            view.setNote("9004");
            emit ApiWrapper::instance()->noteDetails("9004", info, notes);
            QCOMPARE(view.findChild<QLabel*>("labelCourse")->text(), QString("Geometry"));
            QCOMPARE(view.findChild<QLabel*>("labelDetail")->text(), QString("teacher 2019-03-01 18:00-18:40"));
            QVERIFY(!view.findChild<QWidget*>("widgetInfo")->isHidden());
            NoteImageWidget* box = pictures(&view).value(0);
            QVERIFY(box);
            QTRY_COMPARE_WITH_TIMEOUT(box->size(), QSize(900, 506), kReplyLimitMs);
            // The list style: a rule above each text, 30 px after each block, no badge.
            QCOMPARE(texts(&view).first()->styleSheet(), QString("border-top: 1px solid #ededed; padding-top: 26px;"));
            QCOMPARE(noteLayout(&view)->count(), 2 + 3);
            QCOMPARE(noteLayout(&view)->itemAt(4)->spacerItem()->sizeHint().height(), 30);
            QVERIFY(box->findChild<QLabel*>("savedBadge")->isHidden());
            QTest::mouseDClick(box, Qt::LeftButton);
            QCOMPARE(box->size(), scaled ? QSize(1280, 720) : QSize(900, 506));
            QTest::mouseDClick(box, Qt::LeftButton);
            QCOMPARE(box->size(), QSize(900, 506));
        }
    }

    // The seeded lesson through the real answer; a new setNote empties the list (spacings too) at
    // once, and an answer for another class is ignored.
    void setNoteEmptiesAtOnceAndIgnoresOtherClasses() {
        NoteWidget view(nullptr, shortTimings());
        view.setNoSave(true);
        QSignalSpy details(ApiWrapper::instance(), &ApiWrapper::noteDetails);
        view.setNote(kFinishedLesson);
        QVERIFY(details.wait(kReplyLimitMs));
        QVERIFY(!texts(&view).isEmpty());
        QVERIFY(noteLayout(&view)->count() > 2);
        view.setNote("1003");
        QCOMPARE(noteLayout(&view)->count(), 2);
        QVERIFY(texts(&view).isEmpty());
        emit ApiWrapper::instance()->noteDetails(
            kFinishedLesson, {}, {QVariantMap{{"note_content", NoteText::writeBlock("x", "http://127.0.0.1/p.jpg")}}});
        QVERIFY(texts(&view).isEmpty());
    }

    // Without notes: the classroom shows the placeholder lines, the finished-lessons page its header.
    void emptyNoteShowsThePlaceholder() {
        joinLesson("1003");
        NoteWidget editable(nullptr, shortTimings());
        editable.show();
        loadEditable(editable);
        QVERIFY(editable.findChild<QWidget*>("widgetPlacer")->isVisible());
        QVERIFY(editable.findChild<QWidget*>("widgetInfo")->isHidden());
        editable.addPixmap(picture(100, 50, Qt::gray));
        QVERIFY(!editable.findChild<QWidget*>("widgetPlacer")->isVisible());

        NoteWidget page(nullptr, shortTimings());
        page.setNoSave(true);
        page.show();
        QSignalSpy details(ApiWrapper::instance(), &ApiWrapper::noteDetails);
        page.setNote("1003");
        QVERIFY(details.wait(kReplyLimitMs));
        QVERIFY(page.findChild<QWidget*>("widgetInfo")->isVisible());
        QVERIFY(texts(&page).isEmpty());
    }

    // A grab becomes an unsaved "无标题" block with the focus, and the list scrolls to it.
    void newBlockTakesTheFocusAndScrolls() {
        NoteWidget view(nullptr, shortTimings());
        view.resize(230, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        for (int i = 0; i < 4; ++i) view.addPixmap(picture(400, 300, Qt::cyan));
        view.addPixmap(QPixmap());
        QCOMPARE(view.model()->blockCount(), 4);
        AutoHeightTextEdit* last = texts(&view).last();
        QCOMPARE(last->toPlainText(), QString::fromUtf8("无标题"));
        QCOMPARE(view.focusWidget(), last);
        // What the student types replaces the title.
        QTest::keyClicks(last, "x");
        QCOMPARE(last->toPlainText(), QString("x"));
        QVERIFY(pictures(&view).last()->isEditable());
        QCOMPARE(pictures(&view).last()->size(), QSize(196, 147));
        QScrollBar* bar = view.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    }

    // Pictures of the server's that arrive after the scroll keep the newest block in view; once the
    // list is moved up, growing blocks leave it where it is.
    void loadedNoteStaysAtItsNewestBlock() {
        QVERIFY(m_server.webFault({{"call", "upload/get"}, {"mode", "delay"}, {"delay_ms", 300}}));
        NoteWidget view(nullptr, shortTimings());
        view.resize(230, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy details(ApiWrapper::instance(), &ApiWrapper::noteDetails);
        view.setNote(kFinishedLesson);
        QVERIFY(details.wait(kReplyLimitMs));
        const QList<NoteImageWidget*> boxes = pictures(&view);
        QVERIFY(!boxes.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(boxes.begin(), boxes.end(), [](NoteImageWidget* box) { return !box->pixmap().isNull(); }),
            kReplyLimitMs);
        QScrollBar* bar = view.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        const int maximum = bar->maximum();
        texts(&view).first()->setPlainText("1\n2\n3\n4\n5\n6");
        QTRY_VERIFY(bar->maximum() > maximum);
        QCOMPARE(bar->value(), 0);
    }

    // At the product's period the list scrolls to a new block 100 ms after it came.
    void scrollRealtime() {
        QCOMPARE(NoteWidget::Timings().scrollMs, 100);
        NoteWidget view;
        view.resize(230, 300);
        view.show();
        QScrollBar* bar = view.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 4; ++i) view.addPixmap(picture(400, 300, Qt::magenta));
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));
    }

    // ---- hostile server text

    void markupShowsAsTyped() {
        NoteWidget view(nullptr, shortTimings());
        view.setNote("9005");
        const QString markup = "<img src=\"http://127.0.0.1:1/x.png\"><a href=\"http://127.0.0.1:1\">link</a>";
        const QVariantMap info{{"teacher_name", "<b>T</b>"}, {"course_name", "<i>C</i>"}};
        emit ApiWrapper::instance()->noteDetails(
            "9005", info, {QVariantMap{{"note_content", NoteText::writeBlock(markup, "http://127.0.0.1/p.jpg")}}});
        QCOMPARE(plainTexts(&view), QStringList{markup});
        QVERIFY(!texts(&view).first()->toHtml().contains("<img"));
        QCOMPARE(view.findChild<QLabel*>("labelCourse")->textFormat(), Qt::PlainText);
        QCOMPARE(view.findChild<QLabel*>("labelDetail")->textFormat(), Qt::PlainText);
    }

    void picturesOffTheServiceHostsAreNotFetched_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("upload store") << "http://127.0.0.1:18083/files/a.jpg" << true;
        QTest::newRow("https") << "https://127.0.0.1/files/a.jpg" << true;
        QTest::newRow("other host") << "http://files.example.org/a.jpg" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("resource") << "qrc:/image/btnScale.png" << false;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
        QTest::newRow("no scheme") << "127.0.0.1/files/a.jpg" << false;
    }
    void picturesOffTheServiceHostsAreNotFetched() {
        QFETCH(QString, address);
        NoteWidget view(nullptr, shortTimings());
        view.setNote("9006");
        emit ApiWrapper::instance()->noteDetails("9006", {},
                                                 {QVariantMap{{"note_content", NoteText::writeBlock("t", address)}}});
        QCOMPARE(pictures(&view).size(), 1);
        QTEST(!pictures(&view).first()->url().isEmpty(), "fetched");
    }

    // A 5 MB text of separators shows nothing; 600 blocks show the first 500; neither costs the GUI
    // thread seconds of work (its CPU time: a loaded machine's waits do not count).
    void largeNotesAreBounded() {
        NoteWidget view(nullptr, shortTimings());
        view.setNote("9007");
        const qint64 cpuAtStart = threadCpuMs();
        const QString junk = QString("x").repeated(38);
        QStringList parts;
        for (int i = 0; i < 100000; ++i) parts << junk;
        const QString separators = parts.join(NoteText::kSeparator);
        QVERIFY(separators.size() > 5000000);
        emit ApiWrapper::instance()->noteDetails("9007", {}, {QVariantMap{{"note_content", separators}}});
        QCOMPARE(view.model()->blockCount(), 0);

        QList<NoteText::Block> many;
        for (int i = 0; i < 600; ++i)
            many.append({QString::number(i), "http://files.example.org/" + QString::number(i)});
        emit ApiWrapper::instance()->noteDetails("9007", {}, {QVariantMap{{"note_content", NoteText::write(many)}}});
        QCOMPARE(view.model()->blockCount(), NoteWidget::kMaxServerBlocks);
        QCOMPARE(texts(&view).last()->toPlainText(), QString("499"));
        for (NoteImageWidget* box : pictures(&view)) QVERIFY(box->url().isEmpty());
        QCoreApplication::processEvents();  // the layout work the blocks posted counts too
        const qint64 cpuMs = threadCpuMs() - cpuAtStart;
        QVERIFY2(cpuMs < 5000, qPrintable(QString::number(cpuMs)));
    }
};

int main(int argc, char** argv) {
    // The header shows local times: this test's are China's.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    return runTestClassInFolders<QApplication, NotesTest>(argc, argv);
}

#include "tst_notes.moc"
