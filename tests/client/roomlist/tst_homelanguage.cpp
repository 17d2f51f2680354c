// The home window in a Chinese client: a logged-in teacher and student walk every page and see no
// visible text in Latin letters only, apart from names and data of the demo school; fixed-size
// labels that cannot hold their text show it elided with the whole text as tool tip.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>
#include <algorithm>

#include "clienttestmain.h"
#include "common/elidedlabeltext.h"
#include "localwebserver.h"
#include "mainroomwidget.h"
#include "roomlisttests.h"
#include "widgets/mainroomtitlebar.h"

namespace {

// The demo school's own names, subjects, titles and places: data, shown as the school stored it.
const char* const kDemoData[] = {
    "Li Ming", "Zhang Wei", "Wang Fang", "Chen Jie", "Zhao Lei", "Sun Li", "Zhou Min", "Wu Hua", "Beijing", "Shanghai",
    "Camera, microphone and network checks", "Classroom software help", "Study planner", "Fractions", "Grade", "Math",
    "Reading aloud", "English", "Grammar", "Geometry", "Vocabulary", "Decimals", "Trial lesson", "Fractions workbook",
    "Geometry slides", "Grammar exercises", "Fractions explained", "Angle games", "Fractions practice", "Geometry quiz",
    "Reading log", "Word list", "Orvane",
    // File kinds, units and the device names of the synthetic engine.
    "pdf", "ppt", "pptx", "doc", "docx", "mp4", "KB", "MB", "GB", "Synthetic", "Test", "Camera", "Microphone",
    "Speaker", "Null", "Tone", "Pattern", "default"};

QString plainText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

bool hasHan(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x2e80 && c.unicode() <= 0x9fff) return true;
        if (c.unicode() >= 0xff00 && c.unicode() <= 0xffef) return true;
    }
    return false;
}

// A text in Latin letters only that is not the school's data: words of three letters or more that the
// demo school's data does not hold.
bool isForeignText(const QString& text) {
    if (hasHan(text)) return false;
    static const QStringList data = [] {
        QStringList list;
        for (const char* item : kDemoData) list << QString::fromUtf8(item);
        // Longest first, so that a title goes whole before its words.
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return list;
    }();
    QString rest = text;
    for (const QString& item : data) rest.replace(item, " ", Qt::CaseInsensitive);
    static const QRegularExpression word("[A-Za-z]{3,}");
    return rest.contains(word);
}

QString visibleText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return plainText(ElidedLabelText::fullText(label));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text().isEmpty() ? edit->placeholderText() : QString();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    return QString();
}

// "objectName: text" of every visible widget under `root` whose text is foreign.
QStringList foreignTexts(QWidget* root) {
    QStringList found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const QString text = visibleText(widget).simplified();
        if (!text.isEmpty() && isForeignText(text)) found << widget->objectName() + ": " + text;
    }
    return found;
}

// "objectName: text" of every visible one-line label under `root` too narrow for its text that does not
// show it elided with the whole text as tool tip.
QStringList clippedTexts(QWidget* root) {
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || Qt::mightBeRichText(label->text())) continue;
        const QString text = label->text();
        if (text.isEmpty() || text.contains('\n')) continue;
        if (label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width()) continue;
        found << label->objectName() + ": " + text + " (" + QString::number(label->width()) + " px)";
    }
    return found;
}

bool showsData(QWidget* root) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const QString text = visibleText(widget);
        for (const char* data : kDemoData) {
            if (text.contains(QString::fromUtf8(data))) return true;
        }
    }
    return false;
}

}  // namespace

class TestHomeLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { server().clearWebFaults(); }

    void foreignTextIsRecognised_data();
    void foreignTextIsRecognised();
    void fixedLabelElidesWithTip();
    void titleBarButtonsAreDrawn();
    void everyPageSpeaksChinese_data();
    void everyPageSpeaksChinese();

private:
    QTranslator m_translator;
};

void TestHomeLanguage::initTestCase() {
    QVERIFY(m_translator.load(":/translations/ovclient"));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestHomeLanguage::cleanupTestCase() { QCoreApplication::removeTranslator(&m_translator); }

void TestHomeLanguage::foreignTextIsRecognised_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("foreign");
    QTest::newRow("navigation") << "Homework" << true;
    QTest::newRow("score") << "0Score" << true;
    QTest::newRow("chinese") << QStringLiteral("作业") << false;
    QTest::newRow("mixed") << QStringLiteral("English 作业") << false;
    QTest::newRow("name") << "Wang Fang" << false;
    QTest::newRow("subject and grade") << "Math Grade 5" << false;
    QTest::newRow("time") << "10:30-11:15" << false;
    QTest::newRow("name and word") << "Wang Fang Assign" << true;
    QTest::newRow("title holding a subject") << "Geometry slides" << false;
}

void TestHomeLanguage::foreignTextIsRecognised() {
    QFETCH(QString, text);
    QTEST(isForeignText(text), "foreign");
}

void TestHomeLanguage::fixedLabelElidesWithTip() {
    QLabel label;
    label.setFixedWidth(60);
    // A hidden widget's resizes wait for its show.
    label.show();
    const QString text = "Camera, microphone and network checks";
    ElidedLabelText::setText(&label, text);
    QVERIFY(label.text().endsWith(QChar(0x2026)));
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width());
    QCOMPARE(label.toolTip(), text);
    QCOMPARE(ElidedLabelText::fullText(&label), text);
    // Wide enough again: the whole text, no tip.
    label.setFixedWidth(label.fontMetrics().horizontalAdvance(text) + 10);
    QCOMPARE(label.text(), text);
    QVERIFY(label.toolTip().isEmpty());
    ElidedLabelText::setText(&label, "Li");
    QCOMPARE(label.text(), QString("Li"));
    QVERIFY(label.toolTip().isEmpty());
}

void TestHomeLanguage::titleBarButtonsAreDrawn() {
    QFile sheet(":/qss/ovclient.qss");
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    MainRoomTitleBar bar;
    bar.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    bar.resize(1000, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The window buttons show their dark glyphs, not empty squares.
    for (const char* name : {"pushButtonMinimize", "pushButtonClose"}) {
        const QImage picture = bar.findChild<QWidget*>(name)->grab().toImage();
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) dark += picture.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        }
        QVERIFY2(dark > 5, name);
    }
    // The settings button's white text stands on a dark ground.
    const QImage menu = bar.findChild<QWidget*>("pushButtonMenu")->grab().toImage();
    const QColor centre = menu.pixelColor(3, menu.height() / 2);
    QVERIFY2(centre.lightness() < 128, qPrintable(centre.name()));
}

void TestHomeLanguage::everyPageSpeaksChinese_data() {
    QTest::addColumn<QString>("account");
    QTest::newRow("teacher") << "teacher1";
    QTest::newRow("student") << "student1";
}

void TestHomeLanguage::everyPageSpeaksChinese() {
    QFETCH(QString, account);
    logInAs(account);
    MainRoomWidget window;
    // As at a log-in: nothing of an earlier user's, then the user's summary.
    window.InitMainRoom();
    window.getOrderList();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* stack = window.findChild<QStackedWidget*>("stackedWidget");
    auto* buttons = window.findChild<QWidget*>("widgetButtonsBg");
    QStringList found;
    QStringList clipped;
    for (const char* name :
         {"pushButtonLive", "pushButtonCourseware", "pushButtonRecord", "pushButtonHomework", "pushButtonTrail"}) {
        auto* button = buttons->findChild<QAbstractButton*>(name);
        if (button->isHidden()) continue;
        QTest::mouseClick(button, Qt::LeftButton);
        // Every page shows some of the demo school's data once its list has come.
        QWidget* page = stack->currentWidget();
        QVERIFY2(QTest::qWaitFor([page] { return showsData(page); }, kReplyLimitMs), name);
        found << foreignTexts(page);
        clipped << clippedTexts(page);
    }
    emit window.findChild<MainRoomTitleBar*>("widgetTitle")->sendJtcDeiveSelectWidget();
    found << foreignTexts(stack->currentWidget());
    found << foreignTexts(window.findChild<QWidget*>("widgetUserBg"));
    found << foreignTexts(window.findChild<QWidget*>("widgetTitle"));
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    clipped << clippedTexts(window.findChild<QWidget*>("widgetUserBg"));
    clipped.removeDuplicates();
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
}

int runHomeLanguageTests(int argc, char** argv) {
    TestHomeLanguage tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_homelanguage.moc"
