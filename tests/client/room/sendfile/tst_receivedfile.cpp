// Saving a file another member sent: only inside the folder, numbered at the last dot, never over
// anything that exists, never more than the limit.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "room/sendfile/receivedfile.h"

namespace {

// Gives an empty array when the file cannot be opened. The callers compare with non-empty content,
// so a missing file fails the comparison.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each case saves into a QTemporaryDir of its own and then checks both the returned Outcome and
// what really lies on the disk. The cases share no state and can run in any order, and the folders
// vanish with their QTemporaryDir.
class ReceivedFileTest : public QObject {
    Q_OBJECT
private slots:
    // The same name received again and again: the names each receipt gets.
    void numberingAtTheLastDot_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("saved");
        // Entry i of the list is the name expected for receipt i, so the length of the list is
        // also the number of saves.
        QTest::newRow("one dot") << "notes.pdf" << QStringList{"notes.pdf", "notes(1).pdf", "notes(2).pdf"};
        QTest::newRow("no dot") << "name" << QStringList{"name", "name(1)"};
        QTest::newRow("two dots") << "a.tar.gz" << QStringList{"a.tar.gz", "a.tar(1).gz"};
    }
    void numberingAtTheLastDot() {
        QFETCH(QString, name);
        QFETCH(QStringList, saved);
        QTemporaryDir dir;
        // Neither course nor download exists yet, so the first save has to create the whole path.
        const QString folder = dir.filePath("course/download");
        for (int i = 0; i < saved.size(); ++i) {
            // The body is the receipt's own number, so the content shows which save wrote the
            // file. For a.tar.gz the second round saves "1" and expects a.tar(1).gz.
            const QByteArray body = QByteArray::number(i);
            const ReceivedFile::Outcome outcome = ReceivedFile::save(folder, name, body);
            QVERIFY2(outcome.saved, qPrintable(outcome.error));
            QCOMPARE(outcome.path, folder + "/" + saved[i]);
            QCOMPARE(contentOf(outcome.path), body);
        }
        // As many files as receipts: none replaced an earlier one and none left an extra file
        // behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), saved.size());
    }

    // A link under the target's name, dangling or not, is left alone and not written through.
    void linkIsNotWrittenThrough() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("download")));
        QFile victim(dir.filePath("victim.txt"));
        QVERIFY(victim.open(QIODevice::WriteOnly) && victim.write("keep") == 4);
        victim.close();
        QVERIFY(QFile::link(victim.fileName(), dir.filePath("download/notes.pdf")));
        // QFile::exists follows links and reports a dangling one as absent, so a plain existence
        // check would take notes(1).pdf for free. Both names must count as taken, which leaves
        // notes(2).pdf.
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("download/notes(1).pdf")));
        const ReceivedFile::Outcome outcome = ReceivedFile::save(dir.filePath("download"), "notes.pdf", "new");
        QVERIFY2(outcome.saved, qPrintable(outcome.error));
        QCOMPARE(outcome.path, dir.filePath("download/notes(2).pdf"));
        QCOMPARE(contentOf(victim.fileName()), QByteArray("keep"));
        // Writing through the dangling link would have created its target.
        QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    }

    void refused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::newRow("empty name") << "" << 1;
        QTest::newRow("path") << "../x.pdf" << 1;
        // One byte more than limitItselfIsSaved stores, so the two cases together fix the limit as
        // inclusive.
        QTest::newRow("over the limit") << "big.bin" << int(ReceivedFile::kMaxBytes + 1);
    }
    void refused() {
        QFETCH(QString, name);
        QFETCH(int, size);
        QTemporaryDir dir;
        const ReceivedFile::Outcome outcome = ReceivedFile::save(dir.filePath("d"), name, QByteArray(size, 'x'));
        QVERIFY(!outcome.saved);
        QVERIFY(!outcome.error.isEmpty());
        // From folder d, the name ../x.pdf would land here, directly in the temporary folder.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        // A folder that does not exist also lists as empty, so a refusal may or may not have
        // created d.
        QVERIFY(QDir(dir.filePath("d")).entryList(QDir::Files).isEmpty());
    }

    void limitItselfIsSaved() {
        QTemporaryDir dir;
        const ReceivedFile::Outcome outcome =
            ReceivedFile::save(dir.path(), "exact.bin", QByteArray(int(ReceivedFile::kMaxBytes), 'x'));
        QVERIFY(outcome.saved);
        QCOMPARE(QFileInfo(outcome.path).size(), ReceivedFile::kMaxBytes);
    }
};

ZV_QTEST_GUILESS_MAIN(ReceivedFileTest)
#include "tst_receivedfile.moc"
