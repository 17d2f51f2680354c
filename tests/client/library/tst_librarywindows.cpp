// The library's windows that need no web service: a courseware row's labels from one record, and the
// download notice's time on screen, offscreen with the Chinese catalogue.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTranslator>
#include <QtTest>

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "clienttestmain.h"
#include "roomlist/downfinishdialog.h"
#include "roomlist/ovmywareitem.h"

namespace {

// Generous bound for a loaded machine.
const int kLimitMs = 30000;

// Merges a test row's fields over a complete default record. QVariantMap::insert replaces the
// value of a key that is already there, so a row giving just courseware_url keeps the default id
// and name but gets its own address, and a row giving no fields yields the plain .pptx lesson.
QVariantMap record(const QVariantMap& fields) {
    QVariantMap entry{{"courseware_id", 9001},
                      {"courseware_name", "lesson"},
                      {"courseware_url", "http://127.0.0.1:1/files/lesson.pptx"}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) entry.insert(it.key(), it.value());
    return entry;
}

}  // namespace

// The expected texts are Chinese, so the catalogue is installed before the first widget is built.
// QCoreApplication does not take ownership of a translator: m_translator has to stay alive while
// it is installed, and cleanupTestCase() takes it out before the object is destroyed.
class TestLibraryWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // When a check fails here, Qt Test skips the test functions, so a catalogue that cannot be
        // loaded is reported once instead of as a wrong text in every row.
        QVERIFY(m_translator.load(":/translations/ovclient"));
        QVERIFY(QCoreApplication::installTranslator(&m_translator));
    }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_translator); }

    void rowLabels_data();
    void rowLabels();
    void noticeStaysItsTimeFromOpening();
    void noticeStaysThreeSecondsRealtime();

private:
    QTranslator m_translator;
};

// Each row holds the fields to override, the object name of the one label to look at, and its
// text. For labelIcon the text is the picture's resource path.
void TestLibraryWindows::rowLabels_data() {
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("1023B") << QVariantMap{{"file_size", 1023}} << "labelBytesize"
                           << "1023B";
    QTest::newRow("1K") << QVariantMap{{"file_size", 1024}} << "labelBytesize"
                        << "1K";
    // One byte below 1M: 1048575 / 1024 is 1023.999, and the label drops the fraction instead of
    // rounding up to 1024K.
    QTest::newRow("1023K") << QVariantMap{{"file_size", 1048575}} << "labelBytesize"
                           << "1023K";
    QTest::newRow("1M") << QVariantMap{{"file_size", 1048576}} << "labelBytesize"
                        << "1M";
    // 1572864 is 1.5 times 1048576; the fraction is dropped here too, so the label says 1M.
    QTest::newRow("1.5M") << QVariantMap{{"file_size", 1572864}} << "labelBytesize"
                          << "1M";
    QTest::newRow("no size") << QVariantMap{} << "labelBytesize"
                             << "0B";
    // The same number stands for different things under the two keys: cat_id 30 gives the grade
    // and tag_id 30 the subject. Both are set in both rows, so swapped lookups would show the
    // wrong word.
    QTest::newRow("grade 30") << QVariantMap{{"cat_id", 30}, {"tag_id", 30}} << "labelPeriod"
                              << "初二";
    QTest::newRow("subject 30") << QVariantMap{{"cat_id", 30}, {"tag_id", 30}} << "labelSubject"
                                << "数学";
    // Numbers without a name of their own, 25 as a grade and 0 as a subject, come out as "其他"
    // (other).
    QTest::newRow("grade 25") << QVariantMap{{"cat_id", 25}} << "labelPeriod"
                              << "其他";
    QTest::newRow("subject 0") << QVariantMap{{"tag_id", 0}} << "labelSubject"
                               << "其他";
    QTest::newRow("state 0") << QVariantMap{{"change_status", 0}} << "labelState"
                             << "";
    QTest::newRow("state 6") << QVariantMap{{"change_status", zuva::conversion::kConverted}} << "labelState"
                             << "已转换";
    // A state other than the converted one leaves the label empty, whether its number lies below,
    // as 0 does, or above.
    QTest::newRow("state 8") << QVariantMap{{"change_status", 8}} << "labelState"
                             << "";
    QTest::newRow("ppt icon") << QVariantMap{} << "labelIcon"
                              << ":/image/img_file_ppt.png";
    // The suffix is compared with its case, so PPTX finds no picture and the label stays without a
    // pixmap.
    QTest::newRow("upper case") << QVariantMap{{"courseware_url", "http://h/lesson.PPTX"}} << "labelIcon"
                                << "";
    // The seconds are computed from a local date and time, so the expected text holds in whatever
    // time zone the test runs.
    QTest::newRow("date") << QVariantMap{{"courseware_addtime",
                                          QDateTime(QDate(2026, 3, 4), QTime(15, 6)).toSecsSinceEpoch()}}
                          << "labelAddTime"
                          << "2026-03-04 15:06";
}

void TestLibraryWindows::rowLabels() {
    QFETCH(QVariantMap, fields);
    QFETCH(QString, label);
    QFETCH(QString, text);
    OvMywareItem row;
    row.setData(record(fields));
    // findChild() returns null for an unknown name, and the lines below use the pointer unchecked,
    // so the label column must match the row's object names exactly.
    auto* shown = row.findChild<QLabel*>(label);
    if (label == "labelIcon") {
        // A pixmap does not tell which file it came from; the row keeps the path in the label's
        // "picture" property. The pixmap must be null exactly when no path is expected.
        QCOMPARE(shown->property("picture").toString(), text);
        QCOMPARE(shown->pixmap(Qt::ReturnByValue).isNull(), text.isEmpty());
    } else {
        QCOMPARE(shown->text(), text);
    }
}

void TestLibraryWindows::noticeStaysItsTimeFromOpening() {
    // Used both as the notice's time and as the wait before opening: had the time started in the
    // constructor, it would be over by exec() and the measured stay would be near zero.
    const int showMs = 300;
    DownFinishDialog notice(nullptr, DownFinishDialog::Timings{showMs});
    // Opened well after its construction, it still stays its whole time.
    QTest::qWait(showMs);
    notice.setHintText("a.pptx");
    QCOMPARE(notice.findChild<QLabel*>("labelName")->text(), QString::fromUtf8("a.pptx 下载成功"));
    QElapsedTimer shown;
    shown.start();
    // exec() blocks until the notice closes by itself. Nobody accepts it, so the result is
    // Rejected.
    QCOMPARE(notice.exec(), int(QDialog::Rejected));
    QVERIFY2(shown.elapsed() >= showMs - 5, qPrintable(QString::number(shown.elapsed())));
}

// Uses the default timing. The stay must last at least 2990 ms and less than 33000 ms, the three
// seconds plus the bound for a slow machine.
void TestLibraryWindows::noticeStaysThreeSecondsRealtime() {
    DownFinishDialog notice;
    QElapsedTimer shown;
    shown.start();
    notice.exec();
    QVERIFY2(shown.elapsed() >= 2990 && shown.elapsed() < 3000 + kLimitMs,
             qPrintable(QString::number(shown.elapsed())));
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestLibraryWindows>(argc, argv); }

#include "tst_librarywindows.moc"
