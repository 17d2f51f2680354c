// The lesson evaluation dialog and the prompt before it, offscreen, driven by mouse and keys.
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

#include "clienttestmain.h"
#include "common/jtcevalabel.h"
#include "common/jtcevaluatedialog.h"
#include "common/jtcevatipdialog.h"
#include "common/mevaluatestarswidget.h"
#include "common/mevaluatestarwidget.h"

namespace {

// A value that differs from the 0 and 1 expected in the tests, so a dialog that stays open shows
// up as a failed comparison and not as a hang.
constexpr int kNeverClosed = -99;
constexpr int kModalLimitMs = 10000;

// What exec() returns when `action` runs inside its modal loop; kNeverClosed when nothing closed it.
int execWith(QDialog& dialog, const std::function<void()>& action) {
    // exec() blocks, so the action has to be queued first; the zero timer fires once the modal
    // loop runs. With the dialog as context, the call is dropped if the dialog is destroyed
    // before.
    QTimer::singleShot(0, &dialog, action);
    // This timer is not stopped when exec() returns; it ends with the dialog. A second call on the
    // same dialog still has the first timer pending, so its limit counts from the first call.
    QTimer::singleShot(kModalLimitMs, &dialog, [&dialog] { dialog.done(kNeverClosed); });
    return dialog.exec();
}

// Builds the list of maps that setTagList() takes: id 5 becomes the name "tag 5" with com_tag_id
// 5. Ids and list indexes are separate things; the tests click by index and compare ids.
QVariantList tagList(const QList<int>& ids) {
    QVariantList tags;
    for (int id : ids) tags << QVariantMap{{"com_tag_name", QString("tag %1").arg(id)}, {"com_tag_id", id}};
    return tags;
}

// Owns a shown dialog and reaches its parts by object name, so renaming a widget in the form makes
// findChild() return null and the tests fail. Each accessor searches again and stores nothing.
struct EvaluateDialog {
    JtcEvaluateDialog dialog;

    explicit EvaluateDialog(const QVariantList& tags = QVariantList()) {
        // The tags go in before show(), so the labels are laid out with the form and mouse clicks
        // and geometry checks meet their final places.
        dialog.setTagList(tags);
        dialog.show();
    }
    QToolButton* ok() const { return dialog.findChild<QToolButton*>("okButton"); }
    QTextEdit* edit() const { return dialog.findChild<QTextEdit*>("textEdit"); }
    QLabel* tip() const { return dialog.findChild<QLabel*>("tipLabel"); }
    MEvaluateStarsWidget* starRow() const { return dialog.findChild<MEvaluateStarsWidget*>("starWidget"); }
    // findChildren() follows the order of the parent's child list, and the tests take that as left
    // to right: index 0 is score 1, so clickStar(3) gives score 4. Restacking the stars with
    // raise() or lower() would change the order.
    QList<MEvaluateStarWidget*> stars() const { return starRow()->findChildren<MEvaluateStarWidget*>(); }
    QList<JtcEvaLabel*> tags() const { return dialog.findChild<QWidget*>("labelWidget")->findChildren<JtcEvaLabel*>(); }
    void clickStar(int index) const { QTest::mouseClick(stars().at(index), Qt::LeftButton); }
    void clickTag(int index) const { QTest::mouseClick(tags().at(index), Qt::LeftButton); }
    // Takes a snapshot of the whole row, so one comparison shows both the stars that should be on
    // and those that should be off.
    QList<bool> selectedStars() const {
        QList<bool> selected;
        for (MEvaluateStarWidget* star : stars()) selected << star->isSelected();
        return selected;
    }
};

// The QString constructor takes the count first and the character second.
QString repeated(QChar c, int n) { return QString(n, c); }

}  // namespace

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data first
// to fill the rows for its namesake. Each test makes its own dialog, so only process-wide things
// such as the clipboard carry over.
class TestEvaluationDialogs : public QObject {
    Q_OBJECT
private slots:
    void evaluationFormAsBuilt();
    void okWaitsForAStarThenAcceptsEmpty();
    void aLowerStarAfterAHigherOneLeavesIt();
    void rightPressOnAStarDoesNothing();
    void fourthTagIsRefusedUntilOneIsUnchecked();
    void tagIdsInListOrder_data();
    void tagIdsInListOrder();
    void sevenTagsMakeTwoRowsInRepeatingColours();
    void tagWithoutKeysGivesIdZeroAndNoText();
    void fiftyFirstCharacterIsRemovedAtTheCursor();
    void pasteKeepsWhatFits();
    void aCharacterOfTwoUnitsIsNeverCut();
    void tipCountsDownInTheEditsCorner();
    void commentIsEscaped_data();
    void commentIsEscaped();
    void escapeRejectsTheEvaluation();

    void promptFormAsBuilt();
    void studentTextsStay();
    void promptAnswers_data();
    void promptAnswers();
};

void TestEvaluationDialogs::evaluationFormAsBuilt() {
    EvaluateDialog d;
    QCOMPARE(d.dialog.size(), QSize(580, 343));
    // Equal minimum and maximum sizes mean that the dialog cannot be resized.
    QCOMPARE(d.dialog.minimumSize(), d.dialog.maximumSize());
    QCOMPARE(d.dialog.windowTitle(), QString("evaluation"));
    QCOMPARE(d.dialog.findChild<QLabel*>("title")->text(), QString("evaluation"));
    QCOMPARE(d.dialog.findChild<QLabel*>("label_2")->text(), QString("教师评分："));
    QCOMPARE(d.dialog.findChild<QLabel*>("label")->text(), QString("教师标签"));
    QCOMPARE(d.dialog.findChild<QLabel*>("label_3")->text(), QString("（最多可选3项）"));
    QCOMPARE(d.ok()->text(), QString("确定"));
    QCOMPARE(d.dialog.findChild<QToolButton*>("cancelButton")->text(), QString("取消"));
    QCOMPARE(d.ok()->size(), QSize(270, 50));
    QCOMPARE(d.edit()->height(), 80);
    const Qt::WindowFlags flags = d.dialog.windowFlags();
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QCOMPARE(d.stars().size(), 5);
    QCOMPARE(d.stars().at(0)->size(), QSize(17, 16));
    QCOMPARE(d.starRow()->findChild<QLabel*>("scoreLabel")->text(), QString("0Score"));
    // The tip stays empty until the comment first changes.
    QVERIFY(d.tip()->text().isEmpty());
}

void TestEvaluationDialogs::okWaitsForAStarThenAcceptsEmpty() {
    EvaluateDialog d(tagList({1, 2}));
    QVERIFY(!d.ok()->isEnabled());
    // A click on the disabled button must have no effect; the dialog still being visible shows
    // that it was not closed.
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QVERIFY(d.dialog.isVisible());
    d.clickStar(3);
    QVERIFY(d.ok()->isEnabled());
    // 1 is QDialog::Accepted. The getters below are read after the dialog has closed, so the
    // choices must outlive exec().
    QCOMPARE(execWith(d.dialog, [&] { QTest::mouseClick(d.ok(), Qt::LeftButton); }), 1);
    QCOMPARE(d.dialog.getCommentType(), QString("4"));
    // Only the star is required: with tags offered but none checked, and no comment typed, OK
    // still accepts.
    QCOMPARE(d.dialog.getCommentTag(), QString(""));
    QCOMPARE(d.dialog.getCommentContent(), QString(""));
}

void TestEvaluationDialogs::aLowerStarAfterAHigherOneLeavesIt() {
    EvaluateDialog d;
    // The spy must exist before the first click, or the signal for score 5 would be missed and the
    // count below would be 1.
    QSignalSpy scores(d.starRow(), &MEvaluateStarsWidget::scoreChanged);
    d.clickStar(4);
    QCOMPARE(d.selectedStars(), QList<bool>({true, true, true, true, true}));
    d.clickStar(2);
    // Index 2 is the third star: the score falls from 5 to 3, and the stars at indexes 3 and 4 go
    // out.
    QCOMPARE(d.selectedStars(), QList<bool>({true, true, true, false, false}));
    QCOMPARE(d.starRow()->getScore(), 3);
    QCOMPARE(d.dialog.getCommentType(), QString("3"));
    QCOMPARE(d.starRow()->findChild<QLabel*>("scoreLabel")->text(), QString("3Score"));
    QCOMPARE(scores.size(), 2);
    // at(1) is the second emission, at(0) its first argument: the new score.
    QCOMPARE(scores.at(1).at(0).toInt(), 3);
    // The same star again changes nothing.
    d.clickStar(2);
    QCOMPARE(d.selectedStars(), QList<bool>({true, true, true, false, false}));
    QVERIFY(d.ok()->isEnabled());
}

void TestEvaluationDialogs::rightPressOnAStarDoesNothing() {
    EvaluateDialog d;
    QTest::mouseClick(d.stars().at(2), Qt::RightButton);
    QCOMPARE(d.starRow()->getScore(), 0);
    QCOMPARE(d.selectedStars(), QList<bool>({false, false, false, false, false}));
    QVERIFY(!d.ok()->isEnabled());
}

void TestEvaluationDialogs::fourthTagIsRefusedUntilOneIsUnchecked() {
    EvaluateDialog d(tagList({11, 12, 13, 14, 15}));
    d.clickTag(0);
    d.clickTag(1);
    d.clickTag(2);
    d.clickTag(3);
    QVERIFY(!d.tags().at(3)->isChecked());
    // Three tags are checked already, so the click on index 3 leaves both its label and the result
    // unchanged.
    QCOMPARE(d.dialog.getCommentTag(), QString("11|12|13"));
    // A right press is not a click.
    QTest::mouseClick(d.tags().at(0), Qt::RightButton);
    QVERIFY(d.tags().at(0)->isChecked());
    // Unchecking one of the three frees the others.
    d.clickTag(1);
    QVERIFY(!d.tags().at(1)->isChecked());
    d.clickTag(4);
    QVERIFY(d.tags().at(4)->isChecked());
    // With 12 unchecked, 11 and 13 remain and 15 takes the free place. That makes three again, so
    // the next click on index 3 is refused once more.
    QCOMPARE(d.dialog.getCommentTag(), QString("11|13|15"));
    d.clickTag(3);
    QVERIFY(!d.tags().at(3)->isChecked());
}

void TestEvaluationDialogs::tagIdsInListOrder_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("result");
    // Clicks are indexes into ids: 3, 2, 0 check 9, 7, 3 in that order, yet the result follows the
    // list and reads 3|7|9.
    QTest::newRow("3, 7, 9 clicked backwards") << QList<int>{3, 5, 7, 9} << QList<int>{3, 2, 0} << "3|7|9";
    QTest::newRow("3, 7, 9 clicked mixed") << QList<int>{3, 5, 7, 9} << QList<int>{2, 0, 3} << "3|7|9";
    QTest::newRow("one tag 12") << QList<int>{4, 12} << QList<int>{1} << "12";
    QTest::newRow("none") << QList<int>{4, 12} << QList<int>{} << "";
    // Index 1 checks 12, index 0 checks 4, and the second click on index 1 unchecks 12, which
    // leaves 4.
    QTest::newRow("checked and unchecked again") << QList<int>{4, 12} << QList<int>{1, 0, 1} << "4";
}

void TestEvaluationDialogs::tagIdsInListOrder() {
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, clicks);
    EvaluateDialog d(tagList(ids));
    for (int index : clicks) d.clickTag(index);
    QTEST(d.dialog.getCommentTag(), "result");
}

void TestEvaluationDialogs::sevenTagsMakeTwoRowsInRepeatingColours() {
    EvaluateDialog d(tagList({1, 2, 3, 4, 5, 6, 7}));
    auto* rows = qobject_cast<QVBoxLayout*>(d.dialog.findChild<QWidget*>("labelWidget")->layout());
    // The cast gives null for another kind of layout; stopping here keeps the loop from using a
    // null pointer.
    QVERIFY(rows);
    QList<int> perRow;
    for (int i = 0; i < rows->count(); ++i) {
        // layout() is null for an item that is a widget or a spacer, so only nested rows are
        // counted. Inside a row, the cast to JtcEvaLabel skips stretches and other widgets in the
        // same way.
        if (QLayout* row = rows->itemAt(i)->layout()) {
            int labels = 0;
            for (int j = 0; j < row->count(); ++j)
                if (qobject_cast<JtcEvaLabel*>(row->itemAt(j)->widget())) ++labels;
            perRow << labels;
            QCOMPARE(row->spacing(), 3);
        }
    }
    // Four labels fill the first row, and the other three of the seven go to the second.
    QCOMPARE(perRow, QList<int>({4, 3}));
    QCOMPARE(rows->spacing(), 3);
    // Three colours repeat by list index: index 3 starts again with the colour of index 0, and
    // index 6 does so too. The row break after index 3 does not restart the cycle.
    const QStringList expected = {"#ffac00", "#ff6600", "#1ec800", "#ffac00", "#ff6600", "#1ec800", "#ffac00"};
    QStringList colours;
    QList<JtcEvaLabel*> labels = d.tags();
    for (JtcEvaLabel* label : labels) colours << label->labelColor();
    QCOMPARE(colours, expected);
    // Row by row, left to right, in list order; every tag shows its colour, a checked one framed and bold.
    QCOMPARE(labels.at(4)->text(), QString("tag 5"));
    // Index 3 ends the first row and index 4 begins the second, so the y position must grow
    // between them.
    QVERIFY(labels.at(4)->geometry().y() > labels.at(3)->geometry().y());
    QVERIFY(labels.at(1)->geometry().x() > labels.at(0)->geometry().x());
    QVERIFY(labels.at(1)->styleSheet().contains("background-color: #ff6600"));
    QVERIFY(labels.at(1)->styleSheet().contains("border: none"));
    // Checking alters the frame and the font weight but keeps the background colour; the second
    // click below has to take the frame away again.
    d.clickTag(1);
    QVERIFY(labels.at(1)->styleSheet().contains("background-color: #ff6600"));
    QVERIFY(labels.at(1)->styleSheet().contains("border: 2px solid #333333"));
    QVERIFY(labels.at(1)->styleSheet().contains("font-weight: bold"));
    d.clickTag(1);
    QVERIFY(labels.at(1)->styleSheet().contains("border: none"));
}

void TestEvaluationDialogs::tagWithoutKeysGivesIdZeroAndNoText() {
    // The first map has no keys at all; the second holds its id as a string, which must be
    // converted to the number 6.
    EvaluateDialog d(QVariantList{QVariantMap{}, QVariantMap{{"com_tag_name", "Fun"}, {"com_tag_id", "6"}}});
    QCOMPARE(d.tags().size(), 2);
    QCOMPARE(d.tags().at(0)->text(), QString());
    QCOMPARE(d.tags().at(0)->id(), 0);
    QCOMPARE(d.tags().at(1)->id(), 6);
    d.clickTag(0);
    d.clickTag(1);
    // Id 0 counts like any other id and is not left out of the result.
    QCOMPARE(d.dialog.getCommentTag(), QString("0|6"));
}

void TestEvaluationDialogs::fiftyFirstCharacterIsRemovedAtTheCursor() {
    EvaluateDialog d;
    d.edit()->setFocus();
    QTest::keyClicks(d.edit(), repeated('a', 50));
    QCOMPARE(d.edit()->toPlainText(), repeated('a', 50));
    QTest::keyClick(d.edit(), Qt::Key_B);
    // The b would be character 51. It differs from the a's, so the comparison also shows that the
    // new character was removed and not an old one.
    QCOMPARE(d.edit()->toPlainText(), repeated('a', 50));
    QCOMPARE(d.edit()->textCursor().position(), 50);
    // The space before the 0 matters: without it, a count of 10 or 20 would pass as well.
    QVERIFY2(d.tip()->text().endsWith(" 0"), qPrintable(d.tip()->text()));

    // In the middle: the character typed there goes, the rest stays.
    QTextCursor cursor = d.edit()->textCursor();
    // Typing at 10 moves the cursor to 11; removing the x must bring it back to 10. The cursor is
    // a copy, so it takes effect only through setTextCursor().
    cursor.setPosition(10);
    d.edit()->setTextCursor(cursor);
    QTest::keyClick(d.edit(), Qt::Key_X);
    QCOMPARE(d.edit()->toPlainText(), repeated('a', 50));
    QCOMPARE(d.edit()->textCursor().position(), 10);
}

void TestEvaluationDialogs::pasteKeepsWhatFits() {
    EvaluateDialog d;
    d.edit()->setFocus();
    QTest::keyClicks(d.edit(), repeated('a', 45));
    QApplication::clipboard()->setText("0123456789");
    QTest::keyClick(d.edit(), Qt::Key_V, Qt::ControlModifier);
    // 50 - 45 leaves room for five characters, so 01234 stays and 56789 goes.
    QCOMPARE(d.edit()->toPlainText(), repeated('a', 45) + "01234");
    QCOMPARE(d.edit()->textCursor().position(), 50);

    // Pasted at the start, the first five of them stay before the rest.
    d.edit()->setPlainText(repeated('a', 45));
    QTextCursor cursor = d.edit()->textCursor();
    cursor.setPosition(0);
    d.edit()->setTextCursor(cursor);
    QTest::keyClick(d.edit(), Qt::Key_V, Qt::ControlModifier);
    // The clipboard still holds the ten digits. The surplus is cut just before the cursor, at the
    // end of the pasted part, and not at the end of the text, so the 45 old characters survive.
    QCOMPARE(d.edit()->toPlainText(), "01234" + repeated('a', 45));
    QCOMPARE(d.edit()->textCursor().position(), 5);
}

void TestEvaluationDialogs::aCharacterOfTwoUnitsIsNeverCut() {
    // One code point outside the basic plane, which QString stores as two UTF-16 units. Lengths
    // and cursor positions count units, while the limit of 50 counts whole characters.
    const QString face = QString::fromUcs4(U"\U0001F600");
    EvaluateDialog d;
    d.edit()->setFocus();
    // An emoji counts as one character: the fiftieth may be one.
    QTest::keyClicks(d.edit(), repeated('a', 49));
    d.edit()->insertPlainText(face);
    // 49 letters and one emoji are 50 characters but 51 units; a limit based on QString::size()
    // would refuse this text.
    QCOMPARE(d.edit()->toPlainText(), repeated('a', 49) + face);
    QVERIFY2(d.tip()->text().endsWith(" 0"), qPrintable(d.tip()->text()));
    // The fifty-first goes whole, and the tip says why: nothing is left.
    d.edit()->insertPlainText(face);
    QCOMPARE(d.edit()->toPlainText(), repeated('a', 49) + face);
    // 49 + 2 = 51: the cursor stands behind the whole emoji, not between its two units.
    QCOMPARE(d.edit()->textCursor().position(), 51);
    QVERIFY2(d.tip()->text().endsWith(" 0"), qPrintable(d.tip()->text()));
    // Pasted behind another character: the emoji before the cursor goes, the character stays.
    d.edit()->setPlainText(repeated('a', 48));
    d.edit()->moveCursor(QTextCursor::End);
    d.edit()->insertPlainText("b" + face + face);
    // 48 + 1 + 2 makes 51 characters, one too many, so only the last emoji is removed. The cursor
    // then stands at 48 + 1 + 2 = 51 units.
    QCOMPARE(d.edit()->toPlainText(), repeated('a', 48) + "b" + face);
    QCOMPARE(d.edit()->textCursor().position(), 51);
    // Typed at the start: the new character goes, the emoji behind it stays whole.
    d.edit()->setPlainText(face + repeated('a', 49));
    d.edit()->moveCursor(QTextCursor::Start);
    d.edit()->insertPlainText("c");
    QCOMPARE(d.edit()->toPlainText(), face + repeated('a', 49));
    QCOMPARE(d.edit()->textCursor().position(), 0);
    // A text set whole that is too long keeps fifty whole characters, wherever the cursor stood.
    d.edit()->setPlainText(face + repeated('a', 50));
    const QString kept = d.edit()->toPlainText();
    // Here 51 characters were set, and which one goes depends on the cursor, so both results are
    // accepted. A text with half an emoji matches neither.
    QVERIFY2(kept == repeated('a', 50) || kept == face + repeated('a', 49), qPrintable(kept));
    // An emoji in the comment is sent as typed.
    d.edit()->setPlainText(QString::fromUtf8("好👍"));
    QCOMPARE(d.dialog.getCommentContent(), QString::fromUtf8("好👍"));
}

void TestEvaluationDialogs::tipCountsDownInTheEditsCorner() {
    EvaluateDialog d;
    d.edit()->setFocus();
    // Two characters typed leave 50 - 2 = 48.
    QTest::keyClicks(d.edit(), "ab");
    // The source text has no place marker: the count goes where the marker would be.
    QCOMPARE(d.tip()->text(), QString("A word can also enter 48"));
    QVERIFY(d.tip()->isVisible());
    // Maps the edit's rectangle into dialog coordinates so that it can be compared with the tip's
    // geometry.
    const QRect edit(d.edit()->mapTo(&d.dialog, QPoint(0, 0)), d.edit()->size());
    QCOMPARE(d.tip()->geometry().right(), edit.right() - 2);
    QCOMPARE(d.tip()->geometry().bottom(), edit.bottom() - 2);
    QVERIFY(d.tip()->styleSheet().contains("#999999"));
    QTest::keyClick(d.edit(), Qt::Key_Backspace);
    QCOMPARE(d.tip()->text(), QString("A word can also enter 49"));
    // The label must be placed again when its text changes, so that its right side keeps the same
    // distance of two pixels.
    QCOMPARE(d.tip()->geometry().right(), edit.right() - 2);
}

void TestEvaluationDialogs::commentIsEscaped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    // The space becomes %20, the plus %2B and the percent sign %25; the letters stay.
    QTest::newRow("space plus percent") << "a b+c%"
                                        << "a%20b%2Bc%25";
    QTest::newRow("query characters") << "/?#&="
                                      << "%2F%3F%23%26%3D";
    // The typed percent sign is escaped as plain text, giving %25 followed by 20. Each typed
    // character must be escaped just once: escaping percent signs after spaces would turn a typed
    // space into %2520 too.
    QTest::newRow("an escape already there") << "%20"
                                             << "%2520";
    QTest::newRow("line break and Chinese pass") << "好\n老师"
                                                 << "好\n老师";
}

void TestEvaluationDialogs::commentIsEscaped() {
    QFETCH(QString, typed);
    EvaluateDialog d;
    d.edit()->setPlainText(typed);
    QTEST(d.dialog.getCommentContent(), "sent");
}

void TestEvaluationDialogs::escapeRejectsTheEvaluation() {
    EvaluateDialog d(tagList({1}));
    d.clickStar(4);
    // 0 is QDialog::Rejected. A star is chosen first, so OK is enabled and the rejection comes
    // from the key alone.
    QCOMPARE(execWith(d.dialog, [&] { QTest::keyClick(&d.dialog, Qt::Key_Escape); }), 0);
    // The same dialog is run a second time, so it must also work after a rejection; Cancel gives
    // the same 0 as Escape.
    QCOMPARE(execWith(d.dialog,
                      [&] { QTest::mouseClick(d.dialog.findChild<QToolButton*>("cancelButton"), Qt::LeftButton); }),
             0);
}

void TestEvaluationDialogs::promptFormAsBuilt() {
    JtcEvaTipDialog prompt;
    prompt.show();
    QCOMPARE(prompt.size(), QSize(600, 400));
    QCOMPARE(prompt.minimumSize(), QSize(600, 400));
    QCOMPARE(prompt.windowTitle(), QString("课程评价"));
    QCOMPARE(prompt.findChild<QLabel*>("title")->text(), QString("课程评价"));
    QCOMPARE(prompt.findChild<QLabel*>("label")->text(),
             QString("尊敬的用户，您已经申请下课，是否立即对课程进行评价？"));
    QVERIFY(prompt.findChild<QLabel*>("label")->wordWrap());
    auto* now = prompt.findChild<QToolButton*>("nowButton");
    auto* after = prompt.findChild<QToolButton*>("afterButton");
    QCOMPARE(now->text(), QString("立即评价"));
    QCOMPARE(after->text(), QString("稍后填写"));
    QCOMPARE(now->size(), QSize(270, 50));
    // QRect::right() is the last pixel inside, so the 1 is taken off to get the pixels between the
    // buttons: 30. The next line does the same with bottom() for the 20 pixels below.
    QCOMPARE(after->geometry().left() - now->geometry().right() - 1, 30);
    QCOMPARE(prompt.height() - now->geometry().bottom() - 1, 20);
    QVERIFY(prompt.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(prompt.windowFlags() & Qt::WindowStaysOnTopHint);
    // Teacher: true changes nothing.
    prompt.setTeacher(true);
    QCOMPARE(now->text(), QString("立即评价"));
}

void TestEvaluationDialogs::studentTextsStay() {
    JtcEvaTipDialog prompt;
    // The switch works one way: false puts in the student texts, and the later call with true must
    // not bring the first ones back.
    prompt.setTeacher(false);
    const QString student =
        "Respect of customer, you have to apply for the class, whether to immediately evaluate the course?";
    QCOMPARE(prompt.findChild<QLabel*>("title")->text(), QString("Curriculum evaluation"));
    QCOMPARE(prompt.findChild<QLabel*>("label")->text(), student);
    QCOMPARE(prompt.findChild<QToolButton*>("nowButton")->text(), QString("Immediate evaluation"));
    QCOMPARE(prompt.findChild<QToolButton*>("afterButton")->text(), QString("Later evaluation"));
    prompt.setTeacher(true);
    QCOMPARE(prompt.findChild<QLabel*>("title")->text(), QString("Curriculum evaluation"));
    QCOMPARE(prompt.findChild<QLabel*>("label")->text(), student);
    QCOMPARE(prompt.findChild<QToolButton*>("afterButton")->text(), QString("Later evaluation"));
    // The window title is not among the texts that change; it stays as built in both cases.
    QCOMPARE(prompt.windowTitle(), QString("课程评价"));
}

void TestEvaluationDialogs::promptAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    // The first column is the object name of the button to click; the second is what exec() must
    // return. The last row names no button and takes the Escape branch.
    QTest::newRow("now") << "nowButton" << 1;
    QTest::newRow("later") << "afterButton" << 0;
    QTest::newRow("Escape") << "" << 0;
}

void TestEvaluationDialogs::promptAnswers() {
    QFETCH(QString, answer);
    JtcEvaTipDialog prompt;
    prompt.setTeacher(false);
    // The lambda captures by reference, which holds because execWith() returns only after the
    // modal loop has ended, while prompt and answer still exist.
    const int result = execWith(prompt, [&] {
        if (answer.isEmpty())
            QTest::keyClick(&prompt, Qt::Key_Escape);
        else
            QTest::mouseClick(prompt.findChild<QToolButton*>(answer), Qt::LeftButton);
    });
    // Compares the local value with the column of the same name in the current row.
    QTEST(result, "result");
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included below, after the
// class definition it needs.
ZV_QTEST_MAIN(TestEvaluationDialogs)
#include "tst_evaluationdialogs.moc"
