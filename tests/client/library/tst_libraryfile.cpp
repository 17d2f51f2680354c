// The library rows' size text and download naming: one plain name, the first free numbered name,
// inside the download folder, whole or not at all.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/libraryfile.h"
#include "common/pathsettings.h"

namespace {

// A file that cannot be opened reads as empty, just like an empty one, so comparing the result
// with non-empty bytes also proves that the file exists and is readable.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when all three bytes of "old" were accepted. The local QFile closes on return, so the
// content is on disk before the code under test looks at the folder.
bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("old") == 3;
}

}  // namespace

// QtTest runs each slot once per row of the slot with the same name plus _data, and QFETCH picks
// up that row's columns by name and type. A slot without such a partner runs once.
class TestLibraryFile : public QObject {
    Q_OBJECT
private slots:
    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The casts matter: QtTest checks a streamed value against the column's type, and a bare
        // int does not match a qint64 column.
        QTest::newRow("none") << qint64(0) << "0B";
        QTest::newRow("1023") << qint64(1023) << "1023B";
        QTest::newRow("1024") << qint64(1024) << "1K";
        // One byte short of 1M stays in K, and the fraction is dropped, not rounded: 1048575 /
        // 1024 is 1023.99..., shown as 1023K.
        QTest::newRow("1048575") << qint64(1048575) << "1023K";
        QTest::newRow("1048576") << qint64(1048576) << "1M";
        // One and a half times 1048576 is still 1M, so rounding to nearest would fail here.
        QTest::newRow("1572864") << qint64(1572864) << "1M";
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(LibraryFile::sizeText(bytes), text);
    }

    void extensionOfTheLastSegment_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "http://h/files/a.pptx"
                               << "pptx";
        QTest::newRow("upper case kept") << "http://h/lesson.PPTX"
                                         << "PPTX";
        // The only dot in the path stands before the last slash. Taking everything after the last
        // dot of the whole URL would give "2/name".
        QTest::newRow("dot only in a folder") << "http://h/v1.2/name"
                                              << "";
        QTest::newRow("two dots") << "http://h/a.tar.gz"
                                  << "gz";
    }
    void extensionOfTheLastSegment() {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        QCOMPARE(LibraryFile::extensionOf(url), extension);
    }

    // Names from the server reduced to one component of the download folder, or refused (empty).
    void fileNameFor_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "a"
                               << "pptx"
                               << "a.pptx";
        QTest::newRow("dots in the name") << "2018.5.30 math"
                                          << "pptx"
                                          << "2018.5.30 math.pptx";
        // The dot is added even when the extension is empty, so the result ends in one.
        QTest::newRow("no extension") << "name"
                                      << ""
                                      << "name.";
        QTest::newRow("parent") << "../x"
                                << "pptx"
                                << "x.pptx";
        QTest::newRow("folder") << "a/b"
                                << "pptx"
                                << "b.pptx";
        QTest::newRow("absolute") << "/etc/y"
                                  << "pptx"
                                  << "y.pptx";
        // Escaped in C++, the name is ..\..\z at run time. Backslashes must count as separators on
        // every platform, or the whole string would pass as one component.
        QTest::newRow("backslash") << "..\\..\\z"
                                   << "pptx"
                                   << "z.pptx";
        // Simply joining the parts would give ".pptx"; an empty name is refused instead.
        QTest::newRow("empty") << ""
                               << "pptx"
                               << "";
        QTest::newRow("dots only") << ".."
                                   << ""
                                   << "";
        // A separator in the name is cut away, but one in the extension refuses the whole request:
        // the joined text would be "a.x/..", which is no longer a single component.
        QTest::newRow("separator in the extension") << "a"
                                                    << "x/.."
                                                    << "";
    }
    void fileNameFor() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, fileName);
        QCOMPARE(LibraryFile::fileNameFor(name, extension), fileName);
    }

    // Beside a.pptx and a(1).pptx comes a(2).pptx; a dotted name in a dotted folder is numbered
    // between the whole name and the extension; nothing that existed is touched.
    void firstFreeNumberedName_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("saved");
        QTest::newRow("third a") << "download" << QStringList{"a.pptx", "a(1).pptx"} << "a.pptx"
                                 << "a(2).pptx";
        // Numbering at the first dot would give "2018(1).5.30 math.pptx", and the dot in course.d
        // must not be taken for the start of an extension either.
        QTest::newRow("dotted") << "course.d/download" << QStringList{"2018.5.30 math.pptx"} << "2018.5.30 math.pptx"
                                << "2018.5.30 math(1).pptx";
        QTest::newRow("free") << "download" << QStringList{} << "a.pptx"
                              << "a.pptx";
    }
    void firstFreeNumberedName() {
        QFETCH(QString, folder);
        QFETCH(QStringList, existing);
        QFETCH(QString, fileName);
        QFETCH(QString, saved);
        // Each row gets its own folder, removed when the row ends, so files saved by one row
        // cannot shift the numbers expected in the next.
        QTemporaryDir dir;
        const QString target = dir.filePath(folder);
        QVERIFY(QDir().mkpath(target));
        for (const QString& name : existing) QVERIFY(touch(target + "/" + name));
        const LibraryFile::Outcome outcome = LibraryFile::writeNew(target, fileName, "new");
        QVERIFY2(outcome.saved, qPrintable(outcome.error));
        QCOMPARE(outcome.path, target + "/" + saved);
        // "new" and "old" have the same length, so only the content tells a fresh file from an
        // overwritten one.
        QCOMPARE(contentOf(outcome.path), QByteArray("new"));
        for (const QString& name : existing) QCOMPARE(contentOf(target + "/" + name), QByteArray("old"));
    }

    // Through the course folder's download folder (made on the way): hostile names land inside it or
    // are refused; nothing appears anywhere else.
    void downloadsStayInTheDownloadFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("parent") << "../x"
                                << "x.pptx";
        QTest::newRow("folder") << "a/b"
                                << "b.pptx";
        QTest::newRow("absolute") << "/etc/y"
                                  << "y.pptx";
        QTest::newRow("empty") << ""
                               << "";
    }
    void downloadsStayInTheDownloadFolder() {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        // saveDownload takes no folder argument, so the course folder has to be set before the
        // call. It is set and read through separate temporary PathSettings objects, so the value
        // must outlive the object that set it.
        PathSettings().setCourseDir(dir.filePath("course"));
        const QString download = PathSettings().downloadDir();
        const LibraryFile::Outcome outcome = LibraryFile::saveDownload(name, "pptx", "bytes");
        // An empty "saved" column stands for a refusal, so one comparison covers both kinds of
        // row.
        QCOMPARE(outcome.saved, !saved.isEmpty());
        if (outcome.saved) {
            QCOMPARE(outcome.path, download + "/" + saved);
            QCOMPARE(contentOf(outcome.path), QByteArray("bytes"));
        } else {
            QVERIFY(!outcome.error.isEmpty());
        }
        // Only the course folder with the saved file; a refused name makes nothing at all.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 saved.isEmpty() ? QStringList{} : QStringList{"course"});
        // Listing a folder that does not exist gives an empty list, so this also holds for a
        // refused name. For a saved one it rules out a second file left beside the first.
        QCOMPARE(QDir(download).entryList(QDir::Files), saved.isEmpty() ? QStringList{} : QStringList{saved});
    }

    // A download folder that cannot be made (a file holds its place) saves nothing and says why.
    void unwritableFolderSavesNothing() {
        QTemporaryDir dir;
        // A plain file takes the path that the download folder needs, which makes creating the
        // folder fail without relying on permissions.
        QVERIFY(touch(dir.filePath("download")));
        const LibraryFile::Outcome outcome = LibraryFile::writeNew(dir.filePath("download"), "a.pptx", "new");
        QVERIFY(!outcome.saved);
        QVERIFY(outcome.path.isEmpty());
        // Matching the text pins the failure to making the folder, not to a later step such as
        // opening the file.
        QVERIFY2(outcome.error.contains("cannot be made"), qPrintable(outcome.error));
        // The file in the way must survive: it is neither replaced by a folder nor written over.
        QCOMPARE(contentOf(dir.filePath("download")), QByteArray("old"));
    }
};

// QCoreApplication is enough here, since the tests touch only strings, settings and files and need
// no GUI.
int main(int argc, char** argv) { return runTestClassInFolders<QCoreApplication, TestLibraryFile>(argc, argv); }

#include "tst_libraryfile.moc"
