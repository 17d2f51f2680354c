// The chat panel offscreen: this process is the teacher of a room on the local signalling server, the
// peer program the other member, joining with the role each case gives it.
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include "../../wapper/signaltestlogin.h"
#include "../roompeer.h"
#include "Sdk/zvsignalsdk.h"
#include "clienttestmain.h"
#include "localwebserver.h"
#include "room/chat/OvChatMainWidget.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room60";

ZvSignalWrapper* bridge() { return ZvSignalWrapper::instance(); }

// A chat record as the signalling bridge builds it.
QJsonObject record(const QString& role, const QString& text) {
    QJsonObject chat{{"msg_type", 1},
                     {"msg_source", 0},
                     {"msg_nickname", "Nick"},
                     {"msg_text", text},
                     {"msg_timestamp", "1700000000"}};
    if (!role.isNull()) chat.insert("role", role);
    return chat;
}

QStringList paragraphs(const QTextBrowser* browser) {
    if (browser->document()->isEmpty()) return {};
    return browser->toPlainText().split(QChar::ParagraphSeparator).join('\n').split('\n');
}

// Whether any part of the document is a link or a picture.
bool hasLinkOrPicture(const QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.isImageFormat()) return true;
        }
    }
    return false;
}

}  // namespace

class ChatPanelTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer server{LocalWebServer::Services::SignallingOnly};
    SignalTestLogin self{"teacher1", 1};
    RoomPeer peer{kWaitMs};
    QString peerAccount;

    static QTextBrowser* history(COvChatMainWidget& panel) { return panel.findChild<QTextBrowser*>("textBrowser"); }
    static QTextBrowser* newest(COvChatMainWidget& panel) {
        return panel.findChild<QTextBrowser*>("textBrowserNormal");
    }
    static QLineEdit* line(COvChatMainWidget& panel) { return panel.findChild<QLineEdit*>("lineEdit"); }
    static bool collapsed(COvChatMainWidget& panel) {
        auto* stack = panel.findChild<QStackedWidget*>("stackedWidget");
        return stack->currentWidget()->objectName() == "pageNormal";
    }
    // The peer in the room with this account and role.
    void peerIn(const QString& account, const QString& role) {
        if (bridge()->isOtherUserOnline() && peerAccount == account) return;
        if (bridge()->isOtherUserOnline()) QVERIFY(peer.leave());
        QVERIFY(peer.join(account, role, kRoom));
        peerAccount = account;
    }

private slots:
    void initTestCase() {
        QVERIFY(useShortSignalTimings());
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {}});
        const QString entered = enterRoomAsTeacher(&self, kRoom, kWaitMs);
        QVERIFY2(entered.isEmpty(), qPrintable(entered));
        QVERIFY(peer.start(server.selectUrl()));
    }

    void cleanupTestCase() { peer.stop(); }

    // The peer joins with a role and chats: the prefix its role earns, or nothing.
    void prefixByTheSendersRole_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("shown");
        QTest::newRow("teacher 1") << "teacher2"
                                   << "1"
                                   << "老师：hello";
        QTest::newRow("teacher 11") << "assist1"
                                    << "11"
                                    << "老师：hello";
        QTest::newRow("student 2") << "student1"
                                   << "2"
                                   << "学生：hello";
        QTest::newRow("student 12") << "student2"
                                    << "12"
                                    << "学生：hello";
        QTest::newRow("supervisor 3") << "super1"
                                      << "3" << QString();
        QTest::newRow("no role") << "guest1"
                                 << "-" << QString();
    }
    void prefixByTheSendersRole() {
        QFETCH(QString, account);
        QFETCH(QString, role);
        QFETCH(QString, shown);
        peerIn(account, role);
        COvChatMainWidget panel;
        QSignalSpy chat(bridge(), &ZvSignalWrapper::chatMsgArrived);
        QVERIFY(peer.command("chat hello"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, kWaitMs);
        QCOMPARE(history(panel)->toPlainText(), shown);
        QCOMPARE(newest(panel)->toPlainText(), shown);
        QCOMPARE(panel.findChild<QWidget*>("widget_3")->isHidden(), shown.isEmpty());
    }

    // The collapsed row holds the newest line, the history every shown line in order; a record
    // without a role is not shown.
    void newestRowAndHistory() {
        COvChatMainWidget panel;
        panel.show();
        QVERIFY(panel.findChild<QWidget*>("widget_3")->isHidden());
        panel.onChatMsgArrived(record("1", "first"));
        panel.onChatMsgArrived(record(QString(), "no role"));
        panel.onChatMsgArrived(record("", "empty role"));
        panel.onChatMsgArrived(record("2", "second"));
        panel.onChatMsgArrived(record("12", ""));
        QCOMPARE(paragraphs(history(panel)), (QStringList{"老师：first", "学生：second", "学生："}));
        QCOMPARE(paragraphs(newest(panel)), QStringList{"学生："});
        QVERIFY(panel.findChild<QWidget*>("widget_3")->isVisible());
        QVERIFY(newest(panel)->isVisible());
    }

    // Markup from the peer is shown as typed: no link, no picture, nothing loaded.
    void markupShowsAsTyped() {
        peerIn("student1", "2");
        QTemporaryDir dir;
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("p.png")));
        // Addresses go in through arguments: moc reads "//" in a raw string as a comment.
        const QString text = QString(R"(<b>x</b><img src="%1"><a href="%2">go</a>)")
                                 .arg(QUrl::fromLocalFile(dir.filePath("p.png")).toString(), "http://127.0.0.1:9/");
        COvChatMainWidget panel;
        panel.show();
        QSignalSpy chat(bridge(), &ZvSignalWrapper::chatMsgArrived);
        QVERIFY(peer.command("chat " + text));
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, kWaitMs);
        for (QTextBrowser* browser : {history(panel), newest(panel)}) {
            QCOMPARE(browser->toPlainText(), "学生：" + text);
            QVERIFY(!hasLinkOrPicture(browser->document()));
            QVERIFY(!browser->openLinks());
            QVERIFY(!browser->openExternalLinks());
        }
    }

    // Return on an empty or disabled line sends nothing; a real message reaches the peer, and the
    // sender sees it once, when the room delivers it back.
    void sendingAndOwnMessage() {
        peerIn("student1", "2");
        COvChatMainWidget panel;
        panel.show();
        QTest::mouseClick(panel.findChild<QPushButton*>("pushButton"), Qt::LeftButton);
        QLineEdit* input = line(panel);
        const int from = peer.lineCount();
        QSignalSpy chat(bridge(), &ZvSignalWrapper::chatMsgArrived);
        emit input->returnPressed();
        input->setText("while disabled");
        input->setEnabled(false);
        emit input->returnPressed();
        QCOMPARE(input->text(), QString("while disabled"));
        input->setEnabled(true);
        input->setText("real one");
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(input->text(), QString());
        QVERIFY(!collapsed(panel));
        QTRY_COMPARE_WITH_TIMEOUT(peer.since(from, "CHAT ").size(), 1, kWaitMs);
        const QJsonObject received =
            QJsonDocument::fromJson(peer.since(from, "CHAT ").first().section(' ', 1).toUtf8()).object();
        QCOMPARE(received.value("msg_text").toString(), QString("real one"));
        QCOMPARE(received.value("role").toString(), QString("1"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, kWaitMs);
        QCOMPARE(chat.at(0).at(0).toJsonObject().value("msg_source").toInt(), 1);
        QCOMPARE(history(panel)->toPlainText(), QString("老师：real one"));
    }

    // Both members chat through the room: each side has both messages once, in the room's order,
    // Chinese and emoji as typed.
    void bothSidesSeeTheWholeChat() {
        peerIn("student1", "2");
        COvChatMainWidget panel;
        panel.show();
        QTest::mouseClick(panel.findChild<QPushButton*>("pushButton"), Qt::LeftButton);
        const QString mine = QString::fromUtf8("你好，同学 👍");
        const QString theirs = QString::fromUtf8("老师好 🙂🎉");
        const int from = peer.lineCount();
        QSignalSpy chat(bridge(), &ZvSignalWrapper::chatMsgArrived);
        line(panel)->setText(mine);
        QTest::keyClick(line(panel), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, kWaitMs);
        QVERIFY(peer.command("chat " + theirs));
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(peer.since(from, "CHAT ").size(), 2, kWaitMs);
        // A last chat reaches both sides after everything the room pushed before it: no copy of the
        // first two may come between.
        bridge()->sendChatMsg("end");
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(peer.since(from, "CHAT ").size(), 3, kWaitMs);
        QCOMPARE(paragraphs(history(panel)), (QStringList{"老师：" + mine, "学生：" + theirs, "老师：end"}));
        QStringList peerTexts;
        for (const QString& received : peer.since(from, "CHAT "))
            peerTexts
                << QJsonDocument::fromJson(received.section(' ', 1).toUtf8()).object().value("msg_text").toString();
        QCOMPARE(peerTexts, (QStringList{mine, theirs, "end"}));
    }

    // An emoji in the history is drawn from a colour emoji font, not as the empty box of a missing
    // glyph: the drawn pixels hold strong colour although the panel's text is light grey.
    void emojiIsDrawnInColour() {
        COvChatMainWidget panel;
        panel.show();
        QTest::mouseClick(panel.findChild<QPushButton*>("pushButton"), Qt::LeftButton);
        panel.onChatMsgArrived(record("2", QString::fromUtf8("🎉👍🙂")));
        QCOMPARE(history(panel)->toPlainText(), QString::fromUtf8("学生：🎉👍🙂"));
        const QImage drawn = history(panel)->viewport()->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (pixel.hsvSaturation() > 120 && pixel.value() > 100) ++coloured;
            }
        }
        QVERIFY2(coloured > 50, qPrintable(QString("%1 coloured pixels").arg(coloured)));
    }

    // The entry button expands the panel; losing activation collapses it. The line takes at most
    // its limit.
    void deactivationCollapsesAndLineLimit() {
        QWidget window;
        auto* panel = new COvChatMainWidget(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(collapsed(*panel));
        QTest::mouseClick(panel->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
        QVERIFY(!collapsed(*panel));
        QTRY_VERIFY(line(*panel)->hasFocus());
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(collapsed(*panel));

        line(*panel)->setText(QString(COvChatMainWidget::kMaxInputLength + 500, 'a'));
        QCOMPARE(line(*panel)->text().size(), COvChatMainWidget::kMaxInputLength);
        QCOMPARE(line(*panel)->maxLength(), 1000);
    }
};

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, ChatPanelTest>(argc, argv); }
#include "tst_chatpanel.moc"
