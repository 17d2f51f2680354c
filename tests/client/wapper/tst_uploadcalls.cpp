// File uploads to the local upload store: address call, PUT streamed from disk, end signal with the
// file address and the MD5 of the file; every failure ends with empty texts and no PUT after it.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "localwebserver.h"
#include "wapper/apiuploadcalls.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webcallstests.h"
#include "webtestlogin.h"

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
    return path;
}

QByteArray patterned(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 977) & 0xff);
    return bytes;
}

QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

}  // namespace

class TestUploadCalls : public QObject {
    Q_OBJECT
private slots:
    void init() { server().configureClient(); }
    void cleanup() { server().clearWebFaults(); }

    void typeAndEndSignal_data();
    void typeAndEndSignal();
    void progressNamesThePathAsGiven();
    void failuresEndWithEmptyTexts_data();
    void failuresEndWithEmptyTexts();
    void fileOfTwoGibibytesIsNotSent();

private:
    QTemporaryDir m_dir;
};

void TestUploadCalls::typeAndEndSignal_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("givenType");
    QTest::addColumn<bool>("justUpload");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("sentType");
    QTest::newRow("suffix of lesson.pptx") << "lesson.pptx"
                                           << "" << false << false << "pptx";
    QTest::newRow("no dot") << "lesson"
                            << "" << false << false << "";
    QTest::newRow("send-file") << "homework.docx"
                               << "file" << true << false << "file";
    QTest::newRow("video") << "clip.mp4"
                           << "mp4" << false << true << "mp4";
}

void TestUploadCalls::typeAndEndSignal() {
    QFETCH(QString, name);
    QFETCH(QString, givenType);
    QFETCH(bool, justUpload);
    QFETCH(bool, video);
    QFETCH(QString, sentType);
    const QByteArray bytes = patterned(300 * 1024 + 7);
    const QString path = writeFile(m_dir.filePath(name), bytes);
    QVERIFY(!path.isEmpty());
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    QSignalSpy finished(&wrapper, &ApiWrapper::uploadFinished);
    QSignalSpy justFinished(&wrapper, &ApiWrapper::justUploadFinished);
    if (video) {
        wrapper.uploadVideo(path, givenType, justUpload);
    } else {
        wrapper.uploadDocument(path, givenType, justUpload);
    }
    QSignalSpy& ended = justUpload ? justFinished : finished;
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE((justUpload ? finished : justFinished).size(), 0);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).toString(), path);
    const QString url = ended.at(0).at(1).toString();
    QVERIFY2(url.contains("/files/"), qPrintable(url));
    QCOMPARE(ended.at(0).at(2).toString(), md5Of(bytes));

    const QString call = video ? "zuva_courseware/video_upload" : "zuva_courseware/upload";
    const QJsonObject params = server().lastParams(call);
    QCOMPARE(params.value("file_type").toString(), sentType);
    QCOMPARE(params.value("file_length").toString(), QString::number(bytes.size()));
    const QJsonObject headers = server().lastHeaders("upload/put");
    QCOMPARE(headers.value("content-type").toString(), sentType);
    QCOMPARE(headers.value("content-length").toString(), QString::number(bytes.size()));
    QCOMPARE(headers.value("host").toString(), QString("127.0.0.1"));
    QVERIFY(!headers.contains("channel-id"));

    ApiWrapperPrivate* d = wrapper.privatePart();
    const ApiWrapperPrivate::Reply stored = replyOf(d, d->manager()->get(QNetworkRequest(QUrl(url))));
    QVERIFY(!stored.networkError);
    QVERIFY(stored.body == bytes);
}

void TestUploadCalls::progressNamesThePathAsGiven() {
    const QByteArray bytes = patterned(2 * 1024 * 1024);
    QVERIFY(!writeFile(m_dir.filePath("sub/slides.pdf"), bytes).isEmpty());
    // Not normalised: receivers compare the text they passed.
    const QString path = m_dir.path() + "/sub/../sub/./slides.pdf";
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    QSignalSpy progress(&wrapper, &ApiWrapper::uploadProgress);
    QSignalSpy finished(&wrapper, &ApiWrapper::uploadFinished);
    wrapper.uploadDocument(path, QString(), false);
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.at(0).at(0).toString(), path);
    QCOMPARE(finished.at(0).at(2).toString(), md5Of(bytes));
    QVERIFY(!progress.isEmpty());
    for (const QList<QVariant>& report : progress) {
        QCOMPARE(report.at(0).toString(), path);
        QVERIFY(report.at(1).toLongLong() > 0);
    }
    QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(bytes.size()));
}

void TestUploadCalls::failuresEndWithEmptyTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("addressAsked");
    QTest::addColumn<bool>("putSent");
    QTest::addColumn<bool>("afterReturn");
    QTest::newRow("address refused") << "a.txt" << QJsonObject{{"call", "zuva_courseware/upload"}, {"mode", "refuse"}}
                                     << true << false << true;
    QTest::newRow("address not JSON") << "a.txt" << QJsonObject{{"call", "zuva_courseware/upload"}, {"mode", "notjson"}}
                                      << true << false << true;
    QTest::newRow("no upload_url") << "a.txt"
                                   << QJsonObject{{"call", "zuva_courseware/upload"},
                                                  {"mode", "status"},
                                                  {"status", 0},
                                                  {"data", QJsonObject{{"file_url", "http://127.0.0.1:1/files/a"}}}}
                                   << true << false << false;
    QTest::newRow("PUT refused") << "a.txt" << QJsonObject{{"call", "upload/put"}, {"mode", "refuse"}} << true << true
                                 << false;
    QTest::newRow("PUT answered 500") << "a.txt"
                                      << QJsonObject{{"call", "upload/put"}, {"mode", "notjson"}, {"http_status", 500}}
                                      << true << true << false;
    QTest::newRow("no such file") << "missing/none.txt" << QJsonObject() << false << false << true;
}

void TestUploadCalls::failuresEndWithEmptyTexts() {
    QFETCH(QString, name);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, addressAsked);
    QFETCH(bool, putSent);
    QFETCH(bool, afterReturn);
    const QString path = m_dir.filePath(name);
    if (!name.startsWith("missing/")) QVERIFY(!writeFile(path, "some bytes").isEmpty());
    if (!fault.isEmpty()) QVERIFY(server().webFault(fault));
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    const int addressesBefore = server().journalCount("zuva_courseware/upload");
    const int putsBefore = server().journalCount("upload/put");
    QSignalSpy finished(&wrapper, &ApiWrapper::uploadFinished);
    wrapper.uploadDocument(path, QString(), false);
    if (afterReturn) QCOMPARE(finished.size(), 0);
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), path);
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(finished.at(0).at(2).toString(), QString());
    QCOMPARE(server().journalCount("zuva_courseware/upload"), addressesBefore + (addressAsked ? 1 : 0));
    // A PUT is sent again by Qt itself when its connection closes without an answer (an idempotent
    // request), so a refused one may arrive more than once.
    const int puts = server().journalCount("upload/put") - putsBefore;
    if (putSent)
        QVERIFY2(puts >= 1, qPrintable(QString::number(puts)));
    else
        QCOMPARE(puts, 0);
}

void TestUploadCalls::fileOfTwoGibibytesIsNotSent() {
    // Sparse: 2 GiB that take no disk space.
    const QString path = m_dir.filePath("huge.mp4");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(ApiUploadCalls::kMaxUploadBytes));
    file.close();
    ApiWrapper wrapper;
    logInAs(wrapper, "teacher1");
    const int addressesBefore = server().journalCount("zuva_courseware/video_upload");
    QSignalSpy justFinished(&wrapper, &ApiWrapper::justUploadFinished);
    wrapper.uploadVideo(path, QString(), true);
    QCOMPARE(justFinished.size(), 0);
    QVERIFY(justFinished.wait(kReplyLimitMs));
    QCOMPARE(justFinished.at(0).at(1).toString(), QString());
    QCOMPARE(justFinished.at(0).at(2).toString(), QString());
    QCOMPARE(server().journalCount("zuva_courseware/video_upload"), addressesBefore);
}

int runUploadCallTests(int argc, char** argv) {
    TestUploadCalls tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_uploadcalls.moc"
