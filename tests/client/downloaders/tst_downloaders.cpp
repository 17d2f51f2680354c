/*
 * Runs HttpDownloader, JtcHTTPDownloader and JtcHTTPDownloaderManager against a local HTTP server
 * whose routes give fixed texts, pictures, a 404, a slow reply and two large bodies.
 * initTestCase() points the cache at a temporary folder, makes the bodies, adds the routes and
 * starts the server. The tests then start downloads, let the event loop run until signal spies
 * have what they wait for, and compare signals, files on disk and request counts. cleanup()
 * empties the cache after each test, but the server and its hit counters last for the whole run,
 * so a count is normally compared with one taken at the start of the same test.
 */
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <thread>

#include "clienttestmain.h"
#include "common/httpdownloader.h"
#include "common/jtchttpdownloader.h"
#include "common/jtchttpdownloadermanager.h"
#include "localhttpserver.h"
#include "procfigures.h"

namespace {

// 4 MiB in pieces of 128 KiB makes 32 pieces; with 10 ms before each, the transfer takes at least
// 320 ms.
const int kBigBodySize = 4 * 1024 * 1024;
const size_t kBigPieceSize = 128 * 1024;
const int kBigPieceDelayMs = 10;
// Must stay well above the 50 ms waits in the abort tests, which count on this reply still being
// open when they act.
const int kSlowReplyMs = 400;
// A file download the size of an update package or a video, served in 1 MiB pieces.
const qint64 kHugeBodySize = 50 * 1024 * 1024;
// Used on both sides: the server sends pieces of at most this size, and the test reads the file
// back in the same steps, so neither holds the whole body.
const size_t kHugePieceSize = 1024 * 1024;

// The byte at `offset` of the huge body is (offset * 7 + offset / 4096) & 0xff: a pattern that shows a
// lost or repeated piece. In the n-th 4 KiB block that is (7 * i + n) & 0xff at its i-th byte, so the
// body is made and checked from 256 such blocks with memcpy and memcmp: byte by byte, the 50 MiB took
// most of the function's 28 s under the thread sanitizer (test code is unoptimised and instrumented).
const qint64 kHugeBlockSize = 4096;
// One period of the pattern: 256 blocks of 4096 bytes, 1 MiB, after which the bytes repeat. Losing
// exactly one period would therefore show in the file's size, not in its content. The static is
// made once, even if a server thread and the test thread ask together.
const QByteArray& hugeBlocks() {
    static const QByteArray blocks = [] {
        QByteArray all(256 * kHugeBlockSize, '\0');
        for (int n = 0; n < 256; ++n)
            for (int i = 0; i < kHugeBlockSize; ++i) all[int(n * kHugeBlockSize + i)] = char((7 * i + n) & 0xff);
        return all;
    }();
    return blocks;
}

// Calls `part` with the pieces of the huge body's bytes [offset, offset + length), in order.
template <typename Part>
void forHugeBytes(qint64 offset, qint64 length, Part part) {
    // Splits the range at block borders. For offset 4000 and length 200 the first piece is 96
    // bytes from block 0 at position 4000, the second 104 bytes from the start of block 1. A
    // length of 0 makes no call.
    const qint64 end = offset + length;
    while (offset < end) {
        const qint64 inBlock = offset % kHugeBlockSize;
        const qint64 size = std::min(kHugeBlockSize - inBlock, end - offset);
        // The block number is taken modulo 256 since only one period is stored: block 256, at
        // offset 1 MiB, is read from block 0 again. The pointer goes into the static table and
        // stays valid after the call.
        part(hugeBlocks().constData() + (offset / kHugeBlockSize % 256) * kHugeBlockSize + inBlock, size);
        offset += size;
    }
}

// The offset of the first byte of `piece`, read at `offset`, that differs from the huge body; -1: none.
qint64 firstWrongHugeByte(const QByteArray& piece, qint64 offset) {
    // Position inside `piece`, while `offset` counts from the start of the whole body; their sum
    // is what gets reported.
    qint64 at = 0;
    qint64 wrong = -1;
    forHugeBytes(offset, piece.size(), [&](const char* bytes, qint64 size) {
        // memcmp decides whether the block differs at all, and just then are bytes compared one by
        // one. The inner loop needs no upper bound, because a difference is known to lie within
        // `size`. Once `wrong` is set, later blocks are passed over.
        if (wrong < 0 && std::memcmp(piece.constData() + at, bytes, size_t(size)) != 0)
            for (qint64 i = 0; wrong < 0; ++i)
                if (piece[int(at + i)] != bytes[i]) wrong = offset + at + i;
        at += size;
    });
    return wrong;
}

// Encodes an 8x8 image in memory. The "picture:8x8" expected in jtcResultKinds_data() depends on
// this size.
QByteArray pngOf(const QColor& color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The length is passed along because PNG data contains zero bytes, at which a plain C string would
// end.
std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<size_t>(bytes.size())); }

// lstat looks at a link itself and not at its target. The mask keeps the nine permission bits and
// drops the file type; -1 for a path that cannot be examined equals no real mode, so a comparison
// with 0700 fails.
int modeOf(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return st.st_mode & 0777;
}

// A file that cannot be opened and an empty file both give an empty array, so the callers compare
// with non-empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly empties an existing file first, and a short write counts as failure. Missing parent
// folders are not made, which is why tests that plant a cache entry create the cache folder
// beforehand.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and that order matters here:
// cacheHitIsAnsweredBeforeStartReturns() expects no request for /text so far, so a test that
// fetches /text must stand after it.
class DownloadersTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test; if a check in it fails, no test function is run.
    void initTestCase();
    // Runs after each test function, and after each data row of jtcResultKinds(), also when the
    // test failed.
    void cleanup();

    void cacheFolderIsPrivateAndInsideUserCache();
    void cacheHitIsAnsweredBeforeStartReturns();
    void missIsDownloadedStoredAndThenServedFromCache();
    void emptyCacheEntryIsAMiss();
    void sameUrlTwiceWithEmptyCacheMakesTwoRequests();
    void notFoundGivesErrorOnly();
    void cacheOffNeverTouchesCache();
    void largeDownloadReportsProgress();
    void plantedLinkIsNeitherReadNorFollowed();
    void looseCacheFolderIsTightenedAndLinkedFolderRefused();
    void sharedInstanceIsOneObjectOnGuiThread();

    void jtcResultKinds_data();
    void jtcResultKinds();
    void jtcPictureThatIsNoPictureGivesNullImage();
    void jtcFileIsWrittenOrFailureReported();
    void jtcNetworkErrorReportsFalse();
    void jtcSecondTaskIsBoundToItsOwnReply();
    void jtcAbortTask();
    void jtcHugeFileStreamsToDisk();
    void managerRunsPictureQueueInOrder();
    void managerAbortStopsQueue();

private:
    void clearCache();

    // Holds the cache folder and the target files of the downloads; the folder is deleted together
    // with the test object.
    QTemporaryDir m_home;
    LocalHttpServer m_server;
    // This and m_bigBody are read by route handlers on the server's threads without a lock. That
    // works because both are filled before the server starts and not changed afterwards.
    QByteArray m_redPng;
    QByteArray m_bigBody;
};

void DownloadersTest::initTestCase() {
    QVERIFY(m_home.isValid());
    // The cache folder comes from XDG_CACHE_HOME, read at each call: the real user's cache is never touched.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + "/cache"));
    // Guards the real cache: clearCache() deletes this folder with all it contains, so no test may
    // run unless the path lies inside the temporary home.
    QVERIFY(HttpDownloader::cacheDir().startsWith(m_home.path() + "/cache/"));

    m_redPng = pngOf(Qt::red);
    m_bigBody.resize(kBigBodySize);
    // The factor makes neighbouring bytes differ; the values repeat after 256 bytes, as the cast
    // keeps the low 8 bits.
    for (int i = 0; i < m_bigBody.size(); ++i) m_bigBody[i] = static_cast<char>(i * 31);
    hugeBlocks();  // made here, so the huge download's peak memory does not count it

    httplib::Server& routes = m_server.routes();
    routes.Get("/text",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("hello body", "text/plain"); });
    routes.Get("/other",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("other body", "text/plain"); });
    routes.Get("/fresh",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("fresh body", "text/plain"); });
    routes.Get("/red.png", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(toStd(m_redPng), "image/png");
    });
    // Same picture under a second path, so that results can be told apart by their URL alone.
    routes.Get("/red2.png", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(toStd(m_redPng), "image/png");
    });
    // The content type promises a PNG but the body is plain text, so the transfer succeeds and
    // decoding is what fails.
    routes.Get("/notpicture", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("this is not a picture", "image/png");
    });
    // The error reply carries a body, which lets notFoundGivesErrorOnly() check that such text
    // does not end up in the cache.
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    // The sleep holds one of the server's worker threads; other requests are answered meanwhile,
    // which jtcSecondTaskIsBoundToItsOwnReply() uses.
    routes.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowReplyMs));
        res.set_content("slow body", "text/plain");
    });
    routes.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
        // With the total size given, the reply has a Content-Length, from which the client can
        // report a total. The provider is called again and again with the bytes sent so far as
        // `offset` and the bytes left as `length`, until all are sent.
        res.set_content_provider(static_cast<size_t>(m_bigBody.size()), "application/octet-stream",
                                 [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Paced, so the transfer lasts long enough for several progress notices.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(kBigPieceDelayMs));
                                     const size_t piece = std::min<size_t>(length, kBigPieceSize);
                                     sink.write(m_bigBody.constData() + offset, piece);
                                     // True means go on; false would make the server drop the
                                     // transfer.
                                     return true;
                                 });
    });
    routes.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(static_cast<size_t>(kHugeBodySize), "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // The server runs in the test's own process, so its memory
                                     // counts in jtcHugeFileStreamsToDisk(). A piece stays at 1
                                     // MiB or less, and reserving it up front avoids the extra
                                     // copies of a growing string.
                                     std::string piece;
                                     piece.reserve(std::min(length, kHugePieceSize));
                                     forHugeBytes(qint64(offset), qint64(std::min(length, kHugePieceSize)),
                                                  [&](const char* bytes, qint64 size) { piece.append(bytes, size); });
                                     sink.write(piece.data(), piece.size());
                                     return true;
                                 });
    });
    // Last step: handlers must be in place, and the bodies they read complete, before the first
    // request can come in.
    QVERIFY(m_server.start());
}

void DownloadersTest::cleanup() { clearCache(); }

// A cache folder that is a link, as looseCacheFolderIsTightenedAndLinkedFolderRefused() leaves
// behind, is removed as a link. Recursive removal would go through it, empty the target folder and
// leave the link for the next test. A missing folder is fine.
void DownloadersTest::clearCache() {
    QDir dir(HttpDownloader::cacheDir());
    if (QFileInfo(dir.path()).isSymLink())
        QFile::remove(dir.path());
    else
        dir.removeRecursively();
}

void DownloadersTest::cacheFolderIsPrivateAndInsideUserCache() {
    const QString dir = HttpDownloader::cacheDir();
    QVERIFY(!dir.contains("//"));
    const QString entry = HttpDownloader::cacheFilePath("http://example.invalid/a.png");
    // The entry is named by the MD5 of the URL, 32 lower-case hex digits.
    QCOMPARE(QFileInfo(entry).fileName(),
             QString(QCryptographicHash::hash("http://example.invalid/a.png", QCryptographicHash::Md5).toHex()));
    QCOMPARE(QFileInfo(entry).fileName().size(), 32);
    QCOMPARE(QFileInfo(entry).path(), dir);

    // No folder exists at this point, so the mode checked next is the one setCache() itself gives
    // a new folder.
    HttpDownloader::setCache("http://example.invalid/a.png", "abc");
    QCOMPARE(modeOf(dir), 0700);
    QCOMPARE(readFile(entry), QByteArray("abc"));
    QCOMPARE(HttpDownloader::getCache("http://example.invalid/a.png"), QByteArray("abc"));

    // An empty body is never stored.
    HttpDownloader::setCache("http://example.invalid/empty", QByteArray());
    QVERIFY(!QFile::exists(HttpDownloader::cacheFilePath("http://example.invalid/empty")));
}

// No event loop runs between startTask() and the checks, so the signals must have been emitted
// inside the call.
void DownloadersTest::cacheHitIsAnsweredBeforeStartReturns() {
    const QString url = m_server.url("/text");
    HttpDownloader::setCache(url, "cached body");
    HttpDownloader downloader;
    QSignalSpy progress(&downloader, &HttpDownloader::downloadProgress);
    QSignalSpy finished(&downloader, &HttpDownloader::finished);

    downloader.startTask(url);

    QCOMPARE(progress.count(), 1);
    // "cached body" has 11 bytes; a cache hit sends a single notice in which received and total
    // are both that length.
    QCOMPARE(progress.at(0).at(0).toLongLong(), 11);
    QCOMPARE(progress.at(0).at(1).toLongLong(), 11);
    QCOMPARE(progress.at(0).at(2).toString(), url);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), QByteArray("cached body"));
    QCOMPARE(finished.at(0).at(1).toString(), url);
    // An absolute count, unlike in the other tests: it holds because no earlier test requests
    // /text.
    QCOMPARE(m_server.hits("/text"), 0);
}

void DownloadersTest::missIsDownloadedStoredAndThenServedFromCache() {
    const QString url = m_server.url("/other");
    const int before = m_server.hits("/other");
    HttpDownloader downloader;
    QSignalSpy finished(&downloader, &HttpDownloader::finished);

    downloader.startTask(url);
    // On a miss nothing is delivered inside the call; the result needs the event loop, which
    // QTRY_COMPARE runs.
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), QByteArray("other body"));
    QCOMPARE(finished.at(0).at(1).toString(), url);
    QCOMPARE(m_server.hits("/other"), before + 1);
    QCOMPARE(readFile(HttpDownloader::cacheFilePath(url)), QByteArray("other body"));

    downloader.startTask(url);
    // Compared without waiting, so the second answer must come from the cache; the unchanged
    // request count confirms it.
    QCOMPARE(finished.count(), 2);
    QCOMPARE(m_server.hits("/other"), before + 1);
}

void DownloadersTest::emptyCacheEntryIsAMiss() {
    const QString url = m_server.url("/other");
    // Makes the cache folder with its proper private mode. The planted file can then be written,
    // and the miss below comes from the empty entry and not from a refused folder.
    HttpDownloader::setCache("http://example.invalid/makes-folder", "x");
    // Written directly, because setCache() stores no empty body.
    QVERIFY(writeFile(HttpDownloader::cacheFilePath(url), QByteArray()));
    const int before = m_server.hits("/other");
    HttpDownloader downloader;
    QSignalSpy finished(&downloader, &HttpDownloader::finished);

    downloader.startTask(url);
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(m_server.hits("/other"), before + 1);
    QCOMPARE(readFile(HttpDownloader::cacheFilePath(url)), QByteArray("other body"));
}

void DownloadersTest::sameUrlTwiceWithEmptyCacheMakesTwoRequests() {
    const QString url = m_server.url("/text");
    const int before = m_server.hits("/text");
    HttpDownloader downloader;
    QSignalSpy finished(&downloader, &HttpDownloader::finished);

    downloader.startTask(url);
    // Started before the event loop has run, so the first reply cannot be in the cache yet. Each
    // call must send its own request and give its own result; the two are not merged.
    downloader.startTask(url);
    QTRY_COMPARE(finished.count(), 2);
    for (const QList<QVariant>& result : finished) {
        QCOMPARE(result.at(0).toByteArray(), QByteArray("hello body"));
        QCOMPARE(result.at(1).toString(), url);
    }
    QCOMPARE(m_server.hits("/text"), before + 2);
    QCOMPARE(readFile(HttpDownloader::cacheFilePath(url)), QByteArray("hello body"));
}

void DownloadersTest::notFoundGivesErrorOnly() {
    const QString url = m_server.url("/missing");
    HttpDownloader downloader;
    QSignalSpy finished(&downloader, &HttpDownloader::finished);
    QSignalSpy error(&downloader, &HttpDownloader::error);

    downloader.startTask(url);
    QTRY_COMPARE(error.count(), 1);
    QCOMPARE(error.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::ContentNotFoundError);
    QVERIFY(!error.at(0).at(1).toString().isEmpty());
    QCOMPARE(error.at(0).at(2).toString(), url);
    // Gives a `finished` signal that is still queued the chance to arrive, so that the zero below
    // means something.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(HttpDownloader::cacheFilePath(url)));
}

void DownloadersTest::cacheOffNeverTouchesCache() {
    // An existing entry is neither read nor replaced.
    const QString url = m_server.url("/fresh");
    HttpDownloader::setCache(url, "stale body");
    HttpDownloader downloader;
    QSignalSpy finished(&downloader, &HttpDownloader::finished);

    downloader.startTask(url, false);
    // Had the stored "stale body" been used, the signal would already be here, as for any cache
    // hit.
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), QByteArray("fresh body"));
    QCOMPARE(HttpDownloader::getCache(url), QByteArray("stale body"));

    // Without a cache folder, none is made.
    clearCache();
    downloader.startTask(url, false);
    QTRY_COMPARE(finished.count(), 2);
    QVERIFY(!QFileInfo::exists(HttpDownloader::cacheDir()));
}

void DownloadersTest::largeDownloadReportsProgress() {
    const QString url = m_server.url("/big");
    HttpDownloader downloader;
    QSignalSpy progress(&downloader, &HttpDownloader::downloadProgress);
    QSignalSpy finished(&downloader, &HttpDownloader::finished);

    downloader.startTask(url, false);
    // The longer limit leaves room for the paced transfer, which the default of 5 s might not on a
    // loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QCOMPARE(finished.at(0).at(0).toByteArray(), m_bigBody);
    QVERIFY2(progress.count() > 2, qPrintable(QString::number(progress.count())));
    // Starting at -1 allows a first notice of 0 bytes. Equal values in a row are accepted too;
    // just a step back is an error.
    qint64 previous = -1;
    for (const QList<QVariant>& notice : progress) {
        QVERIFY(notice.at(0).toLongLong() >= previous);
        previous = notice.at(0).toLongLong();
        QCOMPARE(notice.at(2).toString(), url);
    }
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(kBigBodySize));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(kBigBodySize));
}

void DownloadersTest::plantedLinkIsNeitherReadNorFollowed() {
    const QString url = m_server.url("/text");
    // The folder is made private first, so the refusal to read below is due to the link and not to
    // the folder's mode.
    HttpDownloader::setCache("http://example.invalid/makes-folder", "x");
    const QString outside = m_home.path() + "/outside.txt";
    QVERIFY(writeFile(outside, "secret of someone else"));
    // The entry for `url` now points at a readable, non-empty file outside the cache. Following
    // the link would show up twice: as its text in getCache(), and as changed content after the
    // download is stored.
    QVERIFY(QFile::link(outside, HttpDownloader::cacheFilePath(url)));

    QCOMPARE(HttpDownloader::getCache(url), QByteArray());

    HttpDownloader downloader;
    QSignalSpy finished(&downloader, &HttpDownloader::finished);
    downloader.startTask(url);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), QByteArray("hello body"));
    QCOMPARE(readFile(outside), QByteArray("secret of someone else"));
    const QFileInfo entry(HttpDownloader::cacheFilePath(url));
    // Storing has to replace the link by a regular file of the same name. Writing through it would
    // have left the link in place and overwritten `outside`.
    QVERIFY(!entry.isSymLink());
    QVERIFY(entry.isFile());
    QCOMPARE(HttpDownloader::getCache(url), QByteArray("hello body"));
}

void DownloadersTest::looseCacheFolderIsTightenedAndLinkedFolderRefused() {
    const QString dir = HttpDownloader::cacheDir();
    QVERIFY(QDir().mkpath(dir));
    // chmod sets exactly this mode, whereas the mode from mkpath depends on the umask.
    QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    // A folder others could enter is not trusted for reading ...
    QVERIFY(writeFile(HttpDownloader::cacheFilePath("http://example.invalid/x"), "planted"));
    // The planted entry is not empty, so an empty answer can only mean that it was not accepted.
    QCOMPARE(HttpDownloader::getCache("http://example.invalid/x"), QByteArray());
    // ... and is made private before the next write.
    HttpDownloader::setCache("http://example.invalid/y", "mine");
    QCOMPARE(modeOf(dir), 0700);
    QCOMPARE(HttpDownloader::getCache("http://example.invalid/y"), QByteArray("mine"));

    // A cache folder that is a link is never used.
    clearCache();
    const QString elsewhere = m_home.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(elsewhere));
    // With mode 0700 the target folder would pass the permission check, so a refusal must come
    // from the link.
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
    QVERIFY(QFile::link(elsewhere, dir));
    HttpDownloader::setCache("http://example.invalid/z", "through link");
    QVERIFY(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QCOMPARE(HttpDownloader::getCache("http://example.invalid/z"), QByteArray());
}

void DownloadersTest::sharedInstanceIsOneObjectOnGuiThread() {
    HttpDownloader* fromOtherThread = nullptr;
    // A plain thread: its join is a synchronisation ThreadSanitizer sees, unlike QThread::wait inside Qt.
    std::thread worker([&fromOtherThread] { fromOtherThread = HttpDownloader::instance(); });
    worker.join();
    QVERIFY(fromOtherThread);
    QCOMPARE(HttpDownloader::instance(), fromOtherThread);
    // The first call in this program comes from a worker that has already ended. Living on the
    // worker's thread, the object would have no event loop to deliver its network events, so it
    // must belong to the application's thread.
    QCOMPARE(fromOtherThread->thread(), QCoreApplication::instance()->thread());
    // A QObject must live on the same thread as its parent, so an object created from any thread
    // can have none.
    QVERIFY(!fromOtherThread->parent());

    // Listeners of the shared instance each keep only their own URL.
    const QString url = m_server.url("/text");
    QSignalSpy finished(fromOtherThread, &HttpDownloader::finished);
    fromOtherThread->startTask(url, false);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toString(), url);
}

// --- JtcHTTPDownloader -------------------------------------------------------------------------

void DownloadersTest::jtcResultKinds_data() {
    // jtcResultKinds() runs once per row. The type travels as an int and is cast back there, so
    // the enum needs no meta-type declaration.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("bytes") << "/text" << int(JtcHTTPDownloader::TYPE_DATA)
                           << QStringList{"data:hello body", "res:true", "done"};
    QTest::newRow("picture") << "/red.png" << int(JtcHTTPDownloader::TYPE_PICTURE)
                             << QStringList{"picture:8x8", "res:true", "done"};
}

void DownloadersTest::jtcResultKinds() {
    QFETCH(QString, path);
    QFETCH(int, type);
    QFETCH(QStringList, expected);

    JtcHTTPDownloader downloader;
    // All four `finished` overloads write into this one list, so the comparison also fixes their
    // order: content first, then the bool, then the signal without arguments. Four separate spies
    // would show the counts but not the order.
    QStringList events;
    QString pictureUrl;
    connect(&downloader, QOverload<QByteArray>::of(&JtcHTTPDownloader::finished), this,
            [&](QByteArray data) { events << "data:" + QString::fromUtf8(data); });
    connect(&downloader, QOverload<QImage, QString>::of(&JtcHTTPDownloader::finished), this,
            [&](QImage image, QString url) {
                events << QString("picture:%1x%2").arg(image.width()).arg(image.height());
                pictureUrl = url;
            });
    connect(&downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished), this,
            [&](bool res) { events << (res ? "res:true" : "res:false"); });
    connect(&downloader, QOverload<>::of(&JtcHTTPDownloader::finished), this, [&] { events << "done"; });
    QSignalSpy progress(&downloader, &JtcHTTPDownloader::downloadProgress);

    const QString url = m_server.url(path);
    downloader.start_task(url, static_cast<JtcHTTPDownloader::FILE_TYPE>(type), QString());
    QTRY_COMPARE(events.size(), expected.size());
    QCOMPARE(events, expected);
    QVERIFY(progress.count() >= 1);
    if (type == JtcHTTPDownloader::TYPE_PICTURE) {
        QCOMPARE(pictureUrl, url);
    }
}

void DownloadersTest::jtcPictureThatIsNoPictureGivesNullImage() {
    JtcHTTPDownloader downloader;
    QSignalSpy picture(&downloader, QOverload<QImage, QString>::of(&JtcHTTPDownloader::finished));
    QSignalSpy result(&downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished));
    QSignalSpy done(&downloader, QOverload<>::of(&JtcHTTPDownloader::finished));

    const QString url = m_server.url("/notpicture");
    downloader.start_task(url, JtcHTTPDownloader::TYPE_PICTURE, QString());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(picture.count(), 1);
    QVERIFY(picture.at(0).at(0).value<QImage>().isNull());
    QCOMPARE(picture.at(0).at(1).toString(), url);
    QCOMPARE(result.count(), 1);
    // The bool tells whether the transfer worked, not whether the picture could be decoded;
    // listeners have to test the image with isNull().
    QCOMPARE(result.at(0).at(0).toBool(), true);
}

void DownloadersTest::jtcFileIsWrittenOrFailureReported() {
    const QString target = m_home.path() + "/download.txt";
    // 26 characters against the 10 of "hello body": if the old file were not emptied or replaced,
    // its tail would remain.
    QVERIFY(writeFile(target, "old content that is longer"));

    JtcHTTPDownloader downloader;
    QSignalSpy result(&downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished));
    QSignalSpy data(&downloader, QOverload<QByteArray>::of(&JtcHTTPDownloader::finished));
    downloader.start_task(m_server.url("/text"), JtcHTTPDownloader::TYPE_FILE, target);
    QTRY_COMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toBool(), true);
    QCOMPARE(readFile(target), QByteArray("hello body"));
    QCOMPARE(data.count(), 0);

    // A target that cannot be written is a failure, and nothing appears.
    const QString unwritable = m_home.path() + "/no-such-folder/download.txt";
    // The parent folder does not exist, so the download itself works and the writing fails. The
    // same downloader is used again, hence the second entry in `result`.
    downloader.start_task(m_server.url("/text"), JtcHTTPDownloader::TYPE_FILE, unwritable);
    QTRY_COMPARE(result.count(), 2);
    QCOMPARE(result.at(1).at(0).toBool(), false);
    QVERIFY(!QFileInfo::exists(m_home.path() + "/no-such-folder"));
}

void DownloadersTest::jtcNetworkErrorReportsFalse() {
    JtcHTTPDownloader downloader;
    QSignalSpy result(&downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished));
    QSignalSpy data(&downloader, QOverload<QByteArray>::of(&JtcHTTPDownloader::finished));
    QSignalSpy done(&downloader, QOverload<>::of(&JtcHTTPDownloader::finished));
    downloader.start_task(m_server.url("/missing"), JtcHTTPDownloader::TYPE_DATA, QString());
    // After an error the bool and the plain signal still come, the data signal does not; whoever
    // waits for the end can therefore rely on the plain one.
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toBool(), false);
    QCOMPARE(data.count(), 0);
}

void DownloadersTest::jtcSecondTaskIsBoundToItsOwnReply() {
    const QString target = m_home.path() + "/slow.txt";
    QFile::remove(target);
    JtcHTTPDownloader downloader;
    QSignalSpy picture(&downloader, QOverload<QImage, QString>::of(&JtcHTTPDownloader::finished));
    QSignalSpy data(&downloader, QOverload<QByteArray>::of(&JtcHTTPDownloader::finished));
    QSignalSpy result(&downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished));

    // The first (slow) task writes a file; the second, started while it runs, wants a picture.
    const QString slowUrl = m_server.url("/slow");
    const QString pictureUrl = m_server.url("/red2.png");
    downloader.start_task(slowUrl, JtcHTTPDownloader::TYPE_FILE, target);
    downloader.start_task(pictureUrl, JtcHTTPDownloader::TYPE_PICTURE, QString());

    // The picture will usually finish first, as the file's reply is held back for 400 ms. Both
    // results are true, so the test does not depend on the order.
    QTRY_COMPARE(result.count(), 2);
    QCOMPARE(result.at(0).at(0).toBool(), true);
    QCOMPARE(result.at(1).at(0).toBool(), true);
    QCOMPARE(picture.count(), 1);
    // If type and target path belonged to the downloader and not to each reply, the second call
    // would overwrite them: the slow text would be handled as a picture and slow.txt would be
    // missing.
    QCOMPARE(picture.at(0).at(1).toString(), pictureUrl);
    QVERIFY(!picture.at(0).at(0).value<QImage>().isNull());
    QCOMPARE(data.count(), 0);
    QCOMPARE(readFile(target), QByteArray("slow body"));
}

void DownloadersTest::jtcAbortTask() {
    JtcHTTPDownloader downloader;
    QSignalSpy result(&downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished));
    downloader.abortTask();  // nothing to abort yet
    QCoreApplication::processEvents();
    QCOMPARE(result.count(), 0);

    downloader.start_task(m_server.url("/slow"), JtcHTTPDownloader::TYPE_DATA, QString());
    // Comes before the event loop has run, and the task must still end with exactly one false
    // result.
    downloader.abortTask();
    QTRY_COMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toBool(), false);
    // Once finished and released, a further abort is harmless.
    QTest::qWait(10);
    downloader.abortTask();
    QCOMPARE(result.count(), 1);

    // Downloaders destroyed in the middle of a download go quietly.
    auto* oneShot = new JtcHTTPDownloader;
    oneShot->start_task(m_server.url("/slow"), JtcHTTPDownloader::TYPE_FILE, m_home.path() + "/never.txt");
    auto* cached = new HttpDownloader;
    cached->startTask(m_server.url("/slow"));
    // Lets both requests get under way; 50 ms is far less than the 400 ms reply, so the objects
    // are deleted while waiting.
    QTest::qWait(50);
    delete oneShot;
    delete cached;
    // 500 ms passes the time at which the slow replies would have come, so a late write to the
    // file or the cache would be seen below.
    QTest::qWait(kSlowReplyMs + 100);
    QVERIFY(!QFile::exists(m_home.path() + "/never.txt"));
    QVERIFY(!QFile::exists(HttpDownloader::cacheFilePath(m_server.url("/slow"))));
}

// --- JtcHTTPDownloaderManager ------------------------------------------------------------------

void DownloadersTest::jtcHugeFileStreamsToDisk() {
    const QString target = m_home.path() + "/package.bin";
    JtcHTTPDownloader downloader;
    QSignalSpy result(&downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished));
    // VmHWM is the highest resident size so far. Without a reset, a peak from an earlier test
    // could hide or distort the growth caused by this download.
    QVERIFY(zvproc::resetPeak(0));
    const qint64 before = zvproc::statusKiB(0, "VmRSS");
    QVERIFY(before > 0);

    downloader.start_task(m_server.url("/huge"), JtcHTTPDownloader::TYPE_FILE, target);
    QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, 120000);
    QCOMPARE(result.at(0).at(0).toBool(), true);
    // Read before the file is checked, so that reading it back does not count. The peak minus the
    // starting size is the growth in KiB; the limit at the end is 51200 / 5 = 10240 KiB.
    const qint64 growth = zvproc::statusKiB(0, "VmHWM") - before;
    qInfo("peak resident memory grew by %lld KiB for a %lld KiB download", growth, kHugeBodySize / 1024);

    QFile file(target);
    QCOMPARE(file.size(), kHugeBodySize);
    QVERIFY(file.open(QIODevice::ReadOnly));
    qint64 offset = 0;
    // Reads 1 MiB at a time, normally 50 rounds, and passes the running offset on, since the
    // expected bytes depend on the position in the file.
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kHugePieceSize);
        const qint64 wrong = firstWrongHugeByte(piece, offset);
        if (wrong >= 0) QFAIL(qPrintable(QString("wrong byte at %1").arg(wrong)));
        offset += piece.size();
    }
    QCOMPARE(offset, kHugeBodySize);
    // No helper file named after the target may stay behind. The pattern needs a dot after "bin",
    // so the finished package.bin does not match.
    QVERIFY(QDir(m_home.path()).entryList({"package.bin.*"}, QDir::Files | QDir::Hidden).isEmpty());

#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
    // Under a sanitizer resident memory measures the sanitizer: AddressSanitizer keeps freed memory in
    // quarantine, ThreadSanitizer maps shadow memory for every page touched. The bound holds in the
    // plain pass; here the file's content is still checked.
    Q_UNUSED(growth);
#else
    // Below a fifth of the body: the body never sits in memory whole (the server side's pieces and the
    // network buffers stay around a few MiB).
    QVERIFY2(growth < kHugeBodySize / 1024 / 5, qPrintable(QString("resident memory grew by %1 KiB").arg(growth)));
#endif
}

void DownloadersTest::managerRunsPictureQueueInOrder() {
    JtcHTTPDownloaderManager manager;
    QSignalSpy pictures(&manager, &JtcHTTPDownloaderManager::downOnFinished);
    QSignalSpy allDone(&manager, &JtcHTTPDownloaderManager::downFinished);
    QVERIFY(!manager.isDown());
    manager.start();  // empty queue: nothing starts
    QVERIFY(!manager.isDown());

    // The entry in the middle cannot be decoded: it must still be reported, with a null image, and
    // must not stop the queue.
    const QStringList urls{m_server.url("/red.png"), m_server.url("/notpicture"), m_server.url("/red2.png")};
    for (const QString& url : urls) manager.add_tast(url);
    manager.start();
    // isDown() is true as soon as start() returns and false again once downFinished has been seen.
    QVERIFY(manager.isDown());
    QTRY_COMPARE(allDone.count(), 1);
    QVERIFY(!manager.isDown());
    QCOMPARE(pictures.count(), 3);
    // Results must come in the order of adding, each with its own URL.
    for (int i = 0; i < urls.size(); ++i) QCOMPARE(pictures.at(i).at(1).toString(), urls.at(i));
    QVERIFY(pictures.at(1).at(0).value<QImage>().isNull());
    QVERIFY(!pictures.at(2).at(0).value<QImage>().isNull());
}

void DownloadersTest::managerAbortStopsQueue() {
    JtcHTTPDownloaderManager manager;
    QSignalSpy allDone(&manager, &JtcHTTPDownloaderManager::downFinished);
    const int before = m_server.hits("/other");
    manager.add_tast(m_server.url("/slow"));
    manager.add_tast(m_server.url("/other"));
    manager.start();
    // /slow is still unanswered and /other still queued. The abort has to end both, and
    // downFinished is still sent, once.
    manager.abortTask();
    QTRY_COMPARE(allDone.count(), 1);
    QVERIFY(!manager.isDown());
    // Time for a wrongly started request for /other to reach the server, which counts it on
    // arrival; without the wait the check could pass too early.
    QTest::qWait(50);
    QCOMPARE(m_server.hits("/other"), before);
}

ZV_QTEST_GUILESS_MAIN(DownloadersTest)
#include "tst_downloaders.moc"
