// The trial-lesson rating dialog, and the lesson evaluation with the school's tags, offscreen, against the
// local web services.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include "clienttestmain.h"
#include "common/jtcevalabel.h"
#include "common/jtcevaluatedialog.h"
#include "common/mevaluatestarwidget.h"
#include "common/zvuseravatar.h"
#include "demoschoolsession.h"
#include "room/trialreportdialog.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/signallistener.h"
#include "wapper/zvsignalwrapper.h"

namespace {

// Generous bound for a loaded machine.
constexpr int kReplyLimitMs = 30000;
// The web call behind the trial rating, used both to set faults on the server and to look up its
// journal. The lesson evaluation goes to another one, comment/comment_add.
constexpr const char* kCall = "client/comment_add";

// Holds a shown dialog and reaches its parts by object name. The lookups return null for an
// unknown name, so the names here must match the form's.
struct RatingDialog {
    TrialReportDialog dialog;

    // Shown at once, because the tests judge by visibility whether the dialog has closed.
    RatingDialog() { dialog.show(); }
    QPushButton* button(const QString& name) const { return dialog.findChild<QPushButton*>(name); }
    // Stars are numbered from 1 to 5, as in their object names.
    QPushButton* star(int n) const { return button(QString("pushButtonStar%1").arg(n)); }
    QString points() const { return dialog.findChild<QLabel*>("labelPoint")->text(); }
    QTextEdit* edit() const { return dialog.findChild<QTextEdit*>("textEdit"); }
    QList<bool> checkedStars() const {
        QList<bool> checked;
        for (int n = 1; n <= 5; ++n) checked << star(n)->isChecked();
        return checked;
    }
    void click(const QString& name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
};

}  // namespace

// All tests share one local server and one sign-on, made in initTestCase. The server's journal
// therefore grows from test to test, and tests that count calls compare with a number taken
// beforehand. Most tests set up a RatingDialog, submit it and then read what the server received.
// The last one goes through JtcEvaluateDialog, which only collects the input, and sends it with
// ApiWrapper itself.
class TestRatingDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void formAsBuilt();
    void starsShowTwentyPointsEach();
    void tagsAreSentInButtonOrder();
    void emptySubmitSendsZeroAndEmptyTexts();
    void nothingReactsDuringTheCall();
    void failuresKeepTheDialogOpenWithItsInputs_data();
    void failuresKeepTheDialogOpenWithItsInputs();
    void someoneElsesAnswerIsNotOurs();
    void cancelSendsNothing();
    void peerNameComesFromTheSignallingBridge();
    void evaluationWithTheSchoolsTagsReachesTheSchool();

private:
    // Submits and waits until the server's answer has reached the dialog.
    void submitAndWait(RatingDialog& d);

    // Runs from initTestCase to cleanupTestCase; faults set on it are cleared after each test.
    LocalWebServer m_server;
};

void TestRatingDialogs::initTestCase() {
    // An empty string means success, otherwise it holds the reason. A failure here makes QTest
    // skip the tests, which could do nothing without the server.
    const QString error = startAndSignOn(m_server, "student1", "orvaneLearn1");
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestRatingDialogs::cleanupTestCase() { m_server.stop(); }

// QTest runs this after each test even if a check failed, so a delay or refusal set by one test
// cannot disturb the next.
void TestRatingDialogs::cleanup() { m_server.clearWebFaults(); }

void TestRatingDialogs::submitAndWait(RatingDialog& d) {
    // Made before the click, so the answer cannot slip by unrecorded and leave wait() running into
    // its limit.
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::testCommentFinished);
    d.click("okButton");
    // wait() runs the event loop, which the reply needs in order to arrive.
    QVERIFY(finished.wait(kReplyLimitMs));
}

void TestRatingDialogs::formAsBuilt() {
    RatingDialog d;
    QCOMPARE(d.dialog.size(), QSize(600, 400));
    QCOMPARE(d.dialog.findChild<QLabel*>("labelTitle")->text(), QString("提示"));
    QCOMPARE(d.dialog.findChild<QLabel*>("labelTitle")->height(), 40);
    QCOMPARE(d.dialog.findChild<ZvUserAvatar*>("widget")->size(), QSize(40, 40));
    QCOMPARE(d.dialog.findChild<QLabel*>("labelTitle1")->text(), QString("印象评价："));
    QCOMPARE(d.dialog.findChild<QLabel*>("labelTitle2")->text(), QString("其他建议："));
    QCOMPARE(d.edit()->placeholderText(), QString("哪些地方让你印象深刻？快速分享一下吧。"));
    QVERIFY(d.edit()->width() >= 560);
    QCOMPARE(d.button("okButton")->text(), QString("提交"));
    QCOMPARE(d.button("cancelButton")->text(), QString("取消"));
    QCOMPARE(d.button("okButton")->size(), QSize(270, 50));
    QCOMPARE(d.points(), QString("0Pt"));
    // These texts are more than decoration: the dialog sends the text of each checked button to
    // the school, so a changed wording also changes what is stored.
    const QStringList texts = {"技术牛人",      "高手，棒棒哒",   "耐心，细心党",   "服务好，没毛病",
                               "态度超赞，666", "小鲜肉，么么哒", "厉害了，小萌妹", "技术精湛，杠杠的",
                               "声音超好听",    "像家人一样温馨"};
    for (int i = 0; i < texts.size(); ++i) {
        // The buttons are numbered from 1 and the list from 0, so texts.at(0) belongs to button1.
        QPushButton* tag = d.button(QString("button%1").arg(i + 1));
        QCOMPARE(tag->text(), texts.at(i));
        QCOMPARE(tag->size(), QSize(130, 30));
        QVERIFY(tag->isCheckable());
    }
    // Four to a row.
    QCOMPARE(d.button("button4")->y(), d.button("button1")->y());
    // The fifth tag starts the second row, right below the first.
    QVERIFY(d.button("button5")->y() > d.button("button4")->y());
    QCOMPARE(d.button("button5")->x(), d.button("button1")->x());
    QCOMPARE(d.star(1)->size(), QSize(26, 25));
    QVERIFY(d.dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(d.dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // Everything between the title and the buttons scrolls.
    auto* scroll = d.dialog.findChild<QScrollArea*>();
    QVERIFY(scroll && scroll->widgetResizable());
    QVERIFY(scroll->widget()->isAncestorOf(d.edit()));
    // The buttons stay outside the scrolling part, so they can be reached however far the content
    // is scrolled.
    QVERIFY(!scroll->widget()->isAncestorOf(d.button("okButton")));
}

void TestRatingDialogs::starsShowTwentyPointsEach() {
    RatingDialog d;
    d.click("pushButtonStar3");
    // A click on star n checks stars 1 to n. Here that is three, and 3 times 20 gives 60Pt.
    QCOMPARE(d.checkedStars(), QList<bool>({true, true, true, false, false}));
    QCOMPARE(d.points(), QString("60Pt"));
    // The checked third star again: still three.
    d.click("pushButtonStar3");
    QCOMPARE(d.checkedStars(), QList<bool>({true, true, true, false, false}));
    QCOMPARE(d.points(), QString("60Pt"));
    d.click("pushButtonStar1");
    // Choosing fewer stars clears those above: from three down to one, so stars two and three go
    // off and 20Pt remain.
    QCOMPARE(d.checkedStars(), QList<bool>({true, false, false, false, false}));
    QCOMPARE(d.points(), QString("20Pt"));
    d.click("pushButtonStar5");
    QCOMPARE(d.points(), QString("100Pt"));
}

void TestRatingDialogs::tagsAreSentInButtonOrder() {
    RatingDialog d;
    d.click("pushButtonStar4");
    // Clicked in the reverse of their order on the form, so the test can tell button order from
    // click order.
    d.click("button9");
    d.click("button2");
    // The ampersand, the comma and the percent sign have a meaning in encoded requests; the text
    // must still arrive as typed.
    d.edit()->setPlainText("Kind & clear, 100%");
    QSignalSpy accepted(&d.dialog, &QDialog::accepted);
    submitAndWait(d);
    // Polled, so the dialog may also accept in a later turn of the event loop than the one that
    // brought the answer.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, kReplyLimitMs);
    QVERIFY(!d.dialog.isVisible());
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    const QJsonObject params = m_server.lastParams(kCall);
    // The number of stars is sent, not the points: "4", not "80".
    QCOMPARE(params.value("comment_star").toString(), QString("4"));
    // Texts joined by a semicolon, button2 first although button9 was clicked first.
    QCOMPARE(params.value("comment_label").toString(), d.button("button2")->text() + ";" + d.button("button9")->text());
    QCOMPARE(params.value("comment_desc").toString(), QString("Kind & clear, 100%"));
}

void TestRatingDialogs::emptySubmitSendsZeroAndEmptyTexts() {
    RatingDialog d;
    submitAndWait(d);
    QTRY_VERIFY_WITH_TIMEOUT(!d.dialog.isVisible(), kReplyLimitMs);
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    const QJsonObject params = m_server.lastParams(kCall);
    // A rating without any input is not held back: it goes out with zero stars and empty texts,
    // and the dialog accepts.
    QCOMPARE(params.value("comment_star").toString(), QString("0"));
    QCOMPARE(params.value("comment_label").toString(), QString(""));
    QCOMPARE(params.value("comment_desc").toString(), QString(""));
}

void TestRatingDialogs::nothingReactsDuringTheCall() {
    // Holds the answer back for 1.5 s, so that the clicks below fall within the running call.
    QVERIFY(m_server.webFault({{"call", kCall}, {"mode", "delay"}, {"delay_ms", 1500}}));
    RatingDialog d;
    d.click("pushButtonStar2");
    d.click("button1");
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::testCommentFinished);
    QSignalSpy rejected(&d.dialog, &QDialog::rejected);
    // Earlier tests have left calls in the journal, so only the difference counts.
    const int before = m_server.journalCount(kCall);
    d.click("okButton");
    // Disabling the dialog disables its children too, which is what keeps the clicks below without
    // effect.
    QVERIFY(!d.dialog.isEnabled());
    // Stars, tags, cancel, a second submit and Escape do nothing while the call runs.
    d.click("pushButtonStar5");
    d.click("button3");
    d.click("cancelButton");
    d.click("okButton");
    // Escape normally rejects a QDialog, which would take the window away in the middle of the
    // call.
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    // Still the two stars from before the call, 2 times 20; the click on the fifth would have made
    // it 100Pt.
    QCOMPARE(d.points(), QString("40Pt"));
    QVERIFY(!d.button("button3")->isChecked());
    QCOMPARE(rejected.size(), 0);
    QVERIFY(d.dialog.isVisible());
    QVERIFY(finished.wait(kReplyLimitMs));
    QTRY_VERIFY_WITH_TIMEOUT(!d.dialog.isVisible(), kReplyLimitMs);
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    // Just one more call: the second click on okButton sent nothing.
    QCOMPARE(m_server.journalCount(kCall), before + 1);
}

void TestRatingDialogs::failuresKeepTheDialogOpenWithItsInputs_data() {
    QTest::addColumn<QJsonObject>("fault");
    // One row has the school answer with an error, the other has the connection fail. The dialog
    // must behave the same in both, so they share one test.
    QTest::newRow("refused by the school")
        << QJsonObject{{"mode", "status"}, {"status", 1}, {"code", 10010}, {"error", "not stored"}};
    QTest::newRow("network error") << QJsonObject{{"mode", "refuse"}};
}

void TestRatingDialogs::failuresKeepTheDialogOpenWithItsInputs() {
    QFETCH(QJsonObject, fault);
    // The rows describe only the kind of fault; the call it applies to is added here.
    fault.insert("call", kCall);
    QVERIFY(m_server.webFault(fault));
    RatingDialog d;
    d.click("pushButtonStar5");
    d.click("button7");
    d.edit()->setPlainText("again?");
    submitAndWait(d);
    QVERIFY(d.dialog.isVisible());
    // Enabled again after the failure, otherwise the inputs could be neither changed nor sent
    // again.
    QVERIFY(d.dialog.isEnabled());
    // Rejected is 0, also the result of a dialog that has not finished yet. Together with the
    // visible window it shows that accept() has not run.
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    QCOMPARE(d.points(), QString("100Pt"));
    QVERIFY(d.button("button7")->isChecked());
    QCOMPARE(d.edit()->toPlainText(), QString("again?"));

    // The same inputs go again once the school takes them.
    m_server.clearWebFaults();
    // Submits the same dialog with nothing entered anew, so the values checked below must have
    // survived the failure.
    submitAndWait(d);
    QTRY_VERIFY_WITH_TIMEOUT(!d.dialog.isVisible(), kReplyLimitMs);
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    const QJsonObject params = m_server.lastParams(kCall);
    QCOMPARE(params.value("comment_star").toString(), QString("5"));
    QCOMPARE(params.value("comment_label").toString(), QString("厉害了，小萌妹"));
    QCOMPARE(params.value("comment_desc").toString(), QString("again?"));
}

void TestRatingDialogs::someoneElsesAnswerIsNotOurs() {
    RatingDialog d;
    // The signal comes from a shared singleton and reaches whoever listens. This dialog has
    // submitted nothing, so an answer arriving now must neither close nor disable it.
    emit ApiWrapper::instance()->testCommentFinished(true);
    QVERIFY(d.dialog.isVisible());
    QVERIFY(d.dialog.isEnabled());
}

void TestRatingDialogs::cancelSendsNothing() {
    RatingDialog d;
    // Taken before both dialogs, so the comparison at the end covers the cancel button and Escape
    // alike.
    const int before = m_server.journalCount(kCall);
    d.click("pushButtonStar2");
    d.click("cancelButton");
    QVERIFY(!d.dialog.isVisible());
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    // A second dialog, as the first is already closed; Escape has to end the same way as cancel.
    RatingDialog escaped;
    QTest::keyClick(&escaped.dialog, Qt::Key_Escape);
    QVERIFY(!escaped.dialog.isVisible());
    QCOMPARE(m_server.journalCount(kCall), before);
}

void TestRatingDialogs::peerNameComesFromTheSignallingBridge() {
    zuva::User teacher;
    teacher.setUserId("teacher-of-the-trial");
    teacher.setUserNickName("Wang Fang");
    teacher.setRole(1);
    SignalListener::instance()->onUserIn(teacher);
    // Checked ahead of the dialog, so a failure tells whether the name was lost in the bridge or
    // on its way to the label.
    QCOMPARE(ZvSignalWrapper::instance()->peerName(), QString("Wang Fang"));
    // Built only after the teacher has come in, so the name is there for the label.
    RatingDialog d;
    QCOMPARE(d.dialog.findChild<QLabel*>("labelName")->text(), QString("Wang Fang"));
}

void TestRatingDialogs::evaluationWithTheSchoolsTagsReachesTheSchool() {
    ApiWrapper* wrapper = ApiWrapper::instance();
    QSignalSpy tagReplies(wrapper, &ApiWrapper::getCommentTag);
    wrapper->callCommentTag();
    // The tags come back asynchronously; the list is the first argument of the first signal.
    QVERIFY(tagReplies.wait(kReplyLimitMs));
    const QVariantList tags = tagReplies.at(0).at(0).toList();
    // The third tag, index 2, is clicked below.
    QVERIFY(tags.size() >= 3);

    JtcEvaluateDialog dialog;
    dialog.setTagList(tags);
    dialog.show();
    const QList<JtcEvaLabel*> labels = dialog.findChildren<JtcEvaLabel*>();
    // One label per tag and in the same order, so an index into labels also fits tags.
    QCOMPARE(labels.size(), tags.size());
    QCOMPARE(labels.at(0)->text(), tags.at(0).toMap().value("com_tag_name").toString());
    // Index 4 is the fifth star, which arrives as comment_type "5".
    QTest::mouseClick(dialog.findChildren<MEvaluateStarWidget*>().at(4), Qt::LeftButton);
    // The third tag is clicked before the first, to show that the ids are not sent in click order.
    QTest::mouseClick(labels.at(2), Qt::LeftButton);
    QTest::mouseClick(labels.at(0), Qt::LeftButton);
    // A space, a plus and a percent sign: each would come out changed if it were escaped once too
    // often or too rarely.
    dialog.findChild<QTextEdit*>("textEdit")->setPlainText("a b+c%");
    QTest::mouseClick(dialog.findChild<QWidget*>("okButton"), Qt::LeftButton);
    // Accepted right after the click, without waiting for a server, because this dialog sends
    // nothing itself.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // What the GUI controller sends for an accepted evaluation, for the lesson just left.
    wrapper->privatePart()->roomInfo().setApiData(QJsonObject{{"oct_id", "1001"}, {"room_id", "room_1001"}}, false);
    const int before = m_server.journalCount("comment/comment_add");
    // The dialog is closed by now but still exists, and its getters go on returning the input.
    wrapper->callComment(dialog.getCommentType(), dialog.getCommentContent(), dialog.getCommentTag());
    // callComment() only starts the request, so the test waits until the server has recorded it
    // before reading the parameters.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("comment/comment_add"), before + 1, kReplyLimitMs);
    const QJsonObject params = m_server.lastParams("comment/comment_add");
    QCOMPARE(params.value("comment_type").toString(), QString("5"));
    // Ids joined by a bar in the order of the tag list. With the ids 1 and 3 for the first and
    // third tag it would be "1|3".
    QCOMPARE(params.value("comment_tag").toString(), QString("%1|%2")
                                                         .arg(tags.at(0).toMap().value("com_tag_id").toInt())
                                                         .arg(tags.at(2).toMap().value("com_tag_id").toInt()));
    // The getter returns the text already percent-encoded: the space as %20, the plus as %2B and
    // the percent sign as %25.
    QCOMPARE(dialog.getCommentContent(), QString("a%20b%2Bc%25"));
    // The school keeps the comment as it was typed, not escaped once more.
    QCOMPARE(params.value("comment_content").toString(), QString("a b+c%"));
    // callComment() is given no lesson id; it comes from the room data set above.
    QCOMPARE(params.value("oct_id").toString(), QString("1001"));

    // Plain words with spaces, then characters that separate or end the parts of a URL, then
    // Chinese text that takes several bytes per character.
    for (const QString& typed : {QString("The teacher explained fractions"), QString("Q&A: 100% clear, 1+1=2 #top?"),
                                 QString::fromUtf8("老师讲得很清楚 & 耐心 100%")}) {
        // The closed dialog is used again: only the text changes, while stars and tags stay as
        // chosen.
        dialog.findChild<QTextEdit*>("textEdit")->setPlainText(typed);
        // Counted anew in each round. Without the wait for one more entry, the parameters read
        // below could still be those of the previous text.
        const int sent = m_server.journalCount("comment/comment_add");
        wrapper->callComment(dialog.getCommentType(), dialog.getCommentContent(), dialog.getCommentTag());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("comment/comment_add"), sent + 1, kReplyLimitMs);
        QCOMPARE(m_server.lastParams("comment/comment_add").value("comment_content").toString(), typed);
    }
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestRatingDialogs>(argc, argv); }
#include "tst_ratingdialogs.moc"
