// The quick-note popup on a real X display (Xvfb) over a shown classroom stand-in, a demo student
// signed on at the local web services: grabs taken while the popup is away, the shrink button, the
// save button with nothing new, and the question before leaving.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include "clienttestmain.h"
#include "common/confirmdialog.h"
#include "notetestsupport.h"
#include "room/toolbar/noteblock.h"
#include "room/toolbar/notepupup.h"

using namespace notetest;

namespace {

const QColor kRoomColour(20, 120, 200);

NotePupup::Timings shortTimings() {
    NotePupup::Timings timings;
    timings.grabDelayMs = 100;
    timings.note.scrollMs = 20;
    timings.note.save.stepLimitMs = 5000;
    return timings;
}

// The classroom stand-in: a plain coloured window.
class RoomStandIn : public QWidget {
public:
    RoomStandIn() {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, kRoomColour);
        setPalette(colours);
        setGeometry(40, 40, 800, 500);
    }
};

// Whether the grab shows the room where the popup stands: the popup was away when it was taken.
bool roomWithoutPopup(const QPixmap& grab, const QWidget* room, const QWidget* popup) {
    const QImage image = grab.toImage();
    const QPoint centre = popup->geometry().center() - room->geometry().topLeft();
    return image.size() == room->size() && image.pixelColor(centre) == kRoomColour;
}

}  // namespace

class NotePupupTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer m_server;
    QTranslator m_translator;

    int calls(const QString& call) const { return m_server.journalCount(call); }

    // A popup over a shown room, its saved notes loaded.
    struct Shown {
        RoomStandIn room;
        NotePupup* popup;
        explicit Shown(const NotePupup::Timings& timings = shortTimings()) : popup(new NotePupup(&room, timings)) {
            room.show();
            popup->move(room.geometry().center() - QPoint(115, 180));
            popup->show();
        }
        NoteObject* model() const { return popup->note()->model(); }
        QPushButton* button(const char* name) const { return popup->findChild<QPushButton*>(name); }
    };
    bool loaded(Shown& shown) {
        QSignalSpy details(ApiWrapper::instance(), &ApiWrapper::noteDetails);
        return QTest::qWaitForWindowExposed(&shown.room) && QTest::qWaitForWindowExposed(shown.popup) &&
               (details.count() > 0 || details.wait(kReplyLimitMs));
    }
    // Presses "截图" `times` in a row and waits for the popup to come back.
    static void grab(Shown& shown, int times) {
        for (int i = 0; i < times; ++i) {
            shown.button("pushButtonCancel")->click();
            QVERIFY(shown.popup->isHidden());
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown.popup->isVisible(), kReplyLimitMs);
    }
    // Answers the next question before leaving.
    void answer(bool save) {
        QTRY_VERIFY_WITH_TIMEOUT(
            QApplication::activeModalWidget() && QApplication::activeModalWidget()->objectName() == "noteLeaveQuestion",
            kReplyLimitMs);
        QWidget* question = QApplication::activeModalWidget();
        QCOMPARE(question->findChild<QLabel*>("labelTip")->text(),
                 QString::fromUtf8("新的速记尚未保存，是否现在保存？"));
        question->findChild<QPushButton*>(save ? "buttonOK" : "buttonClose")->click();
    }

private slots:
    void initTestCase() {
        QVERIFY(startAsStudent(m_server, m_translator));
        joinLesson("1003");
    }
    void cleanup() { m_server.clearWebFaults(); }

    // The popup as built; "截图" twice in a row gives two blocks, each grabbed while the popup was
    // away, and the popup shows again; the shrink button keeps them; with the classroom not on the
    // screen a grab adds nothing.
    void grabsAreTakenWhileThePopupIsAway() {
        Shown shown;
        QVERIFY(loaded(shown));
        QCOMPARE(shown.popup->size(), QSize(230, 360));
        QCOMPARE(shown.popup->windowTitle(), QString::fromUtf8("笔记"));
        QVERIFY(shown.popup->windowFlags().testFlag(Qt::Tool));
        QVERIFY(shown.popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(shown.button("pushButtonSnap")->isHidden());
        QVERIFY(shown.button("pushButtonClear")->isHidden());
        QCOMPARE(shown.button("pushButtonCancel")->text(), QString::fromUtf8("截图"));
        QCOMPARE(shown.button("pushButtonSave")->text(), QString::fromUtf8("保存到云速记"));
        QVERIFY(shown.popup->findChild<QWidget*>("widgetPlacer")->isVisible());

        grab(shown, 2);
        QCOMPARE(shown.model()->blockCount(), 2);
        for (NoteBlock* block : shown.model()->blocks()) {
            QVERIFY(!block->isSaved());
            QVERIFY(roomWithoutPopup(block->picture()->pixmap(), &shown.room, shown.popup));
        }
        QCOMPARE(shown.popup->note()->focusWidget(), shown.model()->blocks().last()->edit());
        QCOMPARE(shown.model()->blocks().last()->plainText(), QString::fromUtf8("无标题"));
        // The popup is back as the active window, so the focus is live: keys go to the new field and
        // the earlier one shows no cursor of its own.
        QTRY_VERIFY_WITH_TIMEOUT(shown.model()->blocks().last()->edit()->hasFocus(), kReplyLimitMs);
        QCOMPARE(QApplication::activeWindow(), shown.popup);
        QVERIFY(!shown.popup->findChild<QWidget*>("widgetPlacer")->isVisible());

        shown.button("pushButtonShrink")->click();
        QVERIFY(shown.popup->isHidden());
        shown.popup->show();
        QCOMPARE(shown.model()->unsavedCount(), 2);

        shown.room.hide();
        grab(shown, 1);
        QCOMPARE(shown.model()->blockCount(), 2);
    }

    // At the product's period the popup is away 200 ms before the grab.
    void grabRealtime() {
        QCOMPARE(NotePupup::Timings().grabDelayMs, 200);
        Shown shown{NotePupup::Timings()};
        QVERIFY(loaded(shown));
        QElapsedTimer clock;
        clock.start();
        grab(shown, 1);
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(shown.model()->blockCount(), 1);
        QVERIFY(roomWithoutPopup(shown.model()->blocks().first()->picture()->pixmap(), &shown.room, shown.popup));
    }

    // "保存到云速记" with nothing new sends nothing, and leaving then asks nothing.
    void nothingNewIsNotSavedNorAsked() {
        Shown shown;
        QVERIFY(loaded(shown));
        const int uploads = calls("client/note_upload");
        const int adds = calls("client/note_add");
        QSignalSpy saved(shown.popup->note(), &NoteWidget::saved);
        shown.button("pushButtonSave")->click();
        QVERIFY(saved.wait(kReplyLimitMs));
        QCOMPARE(calls("client/note_upload"), uploads);
        QCOMPARE(calls("client/note_add"), adds);

        QSignalSpy ready(shown.popup, &NotePupup::readyToLeave);
        shown.popup->saveBeforeLeaving();
        QCOMPARE(ready.count(), 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Leaving with a new block asks: "yes" saves first, "no" leaves at once.
    void leavingAsksAboutNewBlocks() {
        {
            Shown shown;
            QVERIFY(loaded(shown));
            grab(shown, 1);
            QSignalSpy ready(shown.popup, &NotePupup::readyToLeave);
            const int adds = calls("client/note_add");
            shown.popup->saveBeforeLeaving();
            answer(true);
            QVERIFY(ready.wait(kReplyLimitMs));
            QCOMPARE(ready.count(), 1);
            QCOMPARE(calls("client/note_add"), adds + 1);
            QCOMPARE(shown.model()->unsavedCount(), 0);
        }
        {
            Shown shown;
            QVERIFY(loaded(shown));
            grab(shown, 1);
            QSignalSpy ready(shown.popup, &NotePupup::readyToLeave);
            const int adds = calls("client/note_add");
            shown.popup->saveBeforeLeaving();
            answer(false);
            QCOMPARE(ready.count(), 1);
            QCOMPARE(calls("client/note_add"), adds);
        }
    }
};

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, NotePupupTest>(argc, argv); }

#include "tst_notepupup.moc"
