// The version-two update check and its package download against the local web services: what is
// recorded in "setting.ini" and what is kept on disk.
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/zvupdatedownloader.h"
#include "localwebserver.h"
#include "roomlist/jtcupdateprocess.h"
#include "roomlist/updatepackagefetcher.h"
#include "roomlisttests.h"
#include "wapper/apiwrapper.h"

namespace {

// The same call names serve to arm a fault, to read back the last parameters and to count
// requests, so they must match what the server journals.
const char* const kUpgrade = "ver/upgrade";
const char* const kPackageGet = "upload/get";

QString recorded(const char* key) { return MOption::instance()->option(key, UpdatePackageFetcher::kGroup).toString(); }

// A missing or non-numeric value also reads as 0, which is a meaningful result here, so a test has
// to store something else first to see that a write happened.
int needUpdate() { return MOption::instance()->option("need_update", "version").toInt(); }

}  // namespace

// Each test arms the answer to the next upgrade query, sends the query through ApiWrapper and
// looks at what reached the options, the package folder and the server's journal. The offers are
// variations of m_offer, which initTestCase() takes from a real answer, so the url, size and
// digest belong to a package the server can deliver.
class TestUpdates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after a failed test too, so a fault that no query used up cannot answer a query of the
    // next one.
    void cleanup() { server().clearWebFaults(); }

    void matchingPackageIsKeptPrivatelyAndRecorded();
    void upperCaseDigestMatches();
    void upgradeFalseDownloadsNothing();
    void mismatchOrFailureKeepsNothing_data();
    void mismatchOrFailureKeepsNothing();
    void needUpdateFollowsTheAnswer_data();
    void needUpdateFollowsTheAnswer();
    void downloaderReportsAnUnwritableFile();
    void downloaderIntoAFolder();

private:
    // Sends the upgrade query and waits for its answer.
    static bool ask();
    // Sends the query and waits until the fetcher has kept or dropped the package.
    static bool askAndFetch(UpdatePackageFetcher& fetcher, bool& kept);

    // The demo school's real answer for an older client.
    QJsonObject m_offer;
};

// Needs a login first. If a check fails here, Qt Test skips all the tests, which could do nothing
// without m_offer.
void TestUpdates::initTestCase() {
    logInAs("teacher1");
    // The spy has to exist before the call, since it records just the signals emitted during its
    // lifetime.
    QSignalSpy answer(ApiWrapper::instance(), &ApiWrapper::clientUpdateV2);
    ApiWrapper::instance()->callClientV2Update("orvane_client_5.0.3", "linux", "{}");
    QVERIFY(answer.wait(kReplyLimitMs));
    const UpdateInfoV2 info = answer.first().at(1).value<UpdateInfoV2>();
    QVERIFY(!info.url.isEmpty());
    QCOMPARE(info.sha256.size(), 64);
    // The answer is put back into its JSON form so that a test can change one member and leave the
    // rest valid. The size becomes a double because that is how JSON numbers are held.
    m_offer = QJsonObject{{"ver_no", info.verNo},      {"desc", info.description}, {"upgrade", true},
                          {"size", double(info.size)}, {"url", info.url},          {"sha256", info.sha256},
                          {"add", QJsonObject()},      {"del", QJsonObject()}};
}

bool TestUpdates::ask() {
    QSignalSpy answer(ApiWrapper::instance(), &ApiWrapper::clientUpdateV2);
    ApiWrapper::instance()->callClientV2Update("orvane_client_5.0.3", "linux", "{}");
    return answer.wait(kReplyLimitMs);
}

// Returns false when the answer or the fetch result does not come in time; kept is then left as
// the caller set it.
bool TestUpdates::askAndFetch(UpdatePackageFetcher& fetcher, bool& kept) {
    QSignalSpy fetched(&fetcher, &UpdatePackageFetcher::fetched);
    if (!ask()) return false;
    // The fetch may already have ended while ask() was waiting. wait() counts just new emissions,
    // so without the isEmpty() test it would run into its limit.
    if (fetched.isEmpty() && !fetched.wait(kReplyLimitMs)) return false;
    kept = fetched.first().first().toBool();
    return true;
}

void TestUpdates::matchingPackageIsKeptPrivatelyAndRecorded() {
    UpdatePackageFetcher fetcher;
    QVERIFY(answerWith(kUpgrade, m_offer));
    bool kept = false;
    QVERIFY(askAndFetch(fetcher, kept));
    QVERIFY(kept);
    const QString url = m_offer.value("url").toString();
    // The name comes from the path of the url, so a query string would not become part of the file
    // name.
    const QString file = UpdatePackageFetcher::packageDir() + "/" + QFileInfo(QUrl(url).path()).fileName();
    QCOMPARE(recorded(UpdatePackageFetcher::kUrlKey), url);
    QCOMPARE(recorded(UpdatePackageFetcher::kFileKey), file);
    QFile package(file);
    QVERIFY(package.open(QIODevice::ReadOnly));
    // toHex() gives lower-case digits and this comparison is case-sensitive, so it relies on the
    // server's digest being in lower case as well.
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(package.readAll(), QCryptographicHash::Sha256).toHex()),
             m_offer.value("sha256").toString());
    // The package must not lie under the shared temporary folder, and the checks below ask for a
    // folder with full rights for its owner and none for group and others.
    QVERIFY(!file.startsWith(QDir::tempPath() + "/"));
    const QFile::Permissions folder = QFileInfo(UpdatePackageFetcher::packageDir()).permissions();
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(folder & others, QFile::Permissions());
    QCOMPARE(folder & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestUpdates::upperCaseDigestMatches() {
    UpdatePackageFetcher fetcher;
    QJsonObject offer = m_offer;
    // A digest computed with toHex() is in lower case, so the fetcher can keep this package only
    // if its comparison ignores case.
    offer["sha256"] = m_offer.value("sha256").toString().toUpper();
    QVERIFY(answerWith(kUpgrade, offer));
    bool kept = false;
    QVERIFY(askAndFetch(fetcher, kept));
    QVERIFY(kept);
}

void TestUpdates::upgradeFalseDownloadsNothing() {
    UpdatePackageFetcher fetcher;
    // This spy lives through all three queries, while the one inside askAndFetch() sees the last
    // query alone.
    QSignalSpy fetched(&fetcher, &UpdatePackageFetcher::fetched);
    // The journal also holds downloads of earlier tests, so the count is compared with this
    // starting value.
    const int downloads = server().journalCount(kPackageGet);
    QJsonObject offer = m_offer;
    // The url, size and digest stay valid, so the flag alone has to prevent the download.
    offer["upgrade"] = false;
    QVERIFY(answerWith(kUpgrade, offer));
    // ask() returns with the answer and does not wait for a download. A wrongly started one shows
    // up in the totals at the end of the test.
    QVERIFY(ask());
    // Without a url there is nothing to fetch either.
    offer = m_offer;
    offer.remove("url");
    QVERIFY(answerWith(kUpgrade, offer));
    QVERIFY(ask());
    // A fetch that does happen afterwards is the only one the store sees.
    QVERIFY(answerWith(kUpgrade, m_offer));
    bool kept = false;
    QVERIFY(askAndFetch(fetcher, kept));
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(server().journalCount(kPackageGet), downloads + 1);
}

void TestUpdates::mismatchOrFailureKeepsNothing_data() {
    QTest::addColumn<QString>("member");
    // A null value means that the member is left out of the offer; for "url" the value is a suffix
    // for the real url instead of a replacement.
    QTest::addColumn<QJsonValue>("value");
    // The digest has the right length of 64 characters, so it is refused for its content and not
    // for its form.
    QTest::newRow("wrong digest") << "sha256" << QJsonValue(QString(64, 'a'));
    QTest::newRow("wrong size") << "size" << QJsonValue(1.0);
    QTest::newRow("no digest") << "sha256" << QJsonValue();
    QTest::newRow("not found") << "url" << QJsonValue("missing");
}

// First keeps a good package, then offers a bad one to the same fetcher. The second attempt must
// leave no file and must not touch what was recorded for the first.
void TestUpdates::mismatchOrFailureKeepsNothing() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    UpdatePackageFetcher fetcher;
    QVERIFY(answerWith(kUpgrade, m_offer));
    bool kept = false;
    QVERIFY(askAndFetch(fetcher, kept));
    QVERIFY(kept);
    const QString earlierFile = recorded(UpdatePackageFetcher::kFileKey);
    // The bad offers with an unchanged url lead to the same file name, so the good file has to go
    // before its absence can prove anything.
    QVERIFY(QFile::remove(earlierFile));

    QJsonObject offer = m_offer;
    if (member == "url") {
        offer["url"] = m_offer.value("url").toString() + value.toString();
    } else if (value.isNull()) {
        offer.remove(member);
    } else {
        offer[member] = value;
    }
    QVERIFY(answerWith(kUpgrade, offer));
    // askAndFetch() makes a new spy for each call, so kept now holds the second result and not the
    // first.
    QVERIFY(askAndFetch(fetcher, kept));
    QVERIFY(!kept);
    const QString file =
        UpdatePackageFetcher::packageDir() + "/" + QFileInfo(QUrl(offer.value("url").toString()).path()).fileName();
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(recorded(UpdatePackageFetcher::kUrlKey), m_offer.value("url").toString());
    QCOMPARE(recorded(UpdatePackageFetcher::kFileKey), earlierFile);
}

// The expected 1 stands for nothing to install, also after an unusable answer. A url alone or a
// single entry in "add" is enough for 0.
void TestUpdates::needUpdateFollowsTheAnswer_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("expected");
    QTest::newRow("not JSON: no answer") << QJsonObject{{"mode", "notjson"}} << 1;
    QTest::newRow("nothing offered") << QJsonObject{{"mode", "status"},
                                                    {"status", 0},
                                                    {"data", QJsonObject{{"ver_no", "5.0.3"}}}}
                                     << 1;
    QTest::newRow("error status") << QJsonObject{{"mode", "status"}, {"status", 1}, {"error", "later"}} << 1;
    QTest::newRow("package only") << QJsonObject{{"mode", "status"},
                                                 {"status", 0},
                                                 {"data", QJsonObject{{"url", "http://127.0.0.1/p.pkg"}}}}
                                  << 0;
    QTest::newRow("files only") << QJsonObject{{"mode", "status"},
                                               {"status", 0},
                                               {"data", QJsonObject{{"add", QJsonObject{{"a", "b"}}}}}}
                                << 0;
}

void TestUpdates::needUpdateFollowsTheAnswer() {
    QFETCH(QJsonObject, fault);
    JtcUpdateProcess process;
    // 7 is neither of the expected values, so a row fails if the answer stores nothing.
    MOption::instance()->setOption(7, "need_update", "version");
    fault.insert("call", kUpgrade);
    fault.insert("count", 1);
    QVERIFY(server().webFault(fault));
    QSignalSpy answer(ApiWrapper::instance(), &ApiWrapper::clientUpdateV2);
    process.checkUpdate();
    // The signal is awaited in every row, so it has to come even when the answer is not JSON or
    // carries an error status.
    QVERIFY(answer.wait(kReplyLimitMs));
    QTEST(needUpdate(), "expected");
    // The query names the client's full version, the system and the hardware.
    const QJsonObject params = server().lastParams(kUpgrade);
    QCOMPARE(params.value("ver_no").toString(), get_jtc_version());
    QVERIFY(!params.value("os").toString().isEmpty());
    QVERIFY(params.value("net").toString().startsWith("{"));
    // The local check reads the stored value without a new query: 0 gives true and 1 gives false.
    QCOMPARE(process.checkUpdateFromLocal(), needUpdate() != 1);
}

void TestUpdates::downloaderReportsAnUnwritableFile() {
    ZvUpdateDownloader downloader;
    QSignalSpy finished(&downloader, &ZvUpdateDownloader::finished);
    QSignalSpy ok(&downloader, &ZvUpdateDownloader::OK);
    const int downloads = server().journalCount(kPackageGet);
    downloader.start_task(m_offer.value("url").toString(), "/nonexistent-folder/x/package", false);
    // There is no wait before this check, so the failure has to be reported from within
    // start_task().
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(1).toString(), QString("write /nonexistent-folder/x/package file failed"));
    QCOMPARE(ok.size(), 0);
    QCOMPARE(server().journalCount(kPackageGet), downloads);
}

void TestUpdates::downloaderIntoAFolder() {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/a/b";
    const QString url = m_offer.value("url").toString();
    // With the last argument true the path is taken as a folder, and the file gets the text after
    // the last slash of the url as its name.
    const QString file = folder + "/" + url.mid(url.lastIndexOf('/') + 1);
    QDir().mkpath(folder);
    QFile stale(file);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // Old content must be replaced: if the download were appended, the final size would be 4096
    // bytes too large.
    stale.write(QByteArray(4096, 'x'));
    stale.close();

    ZvUpdateDownloader downloader;
    QSignalSpy finished(&downloader, &ZvUpdateDownloader::finished);
    QSignalSpy ok(&downloader, &ZvUpdateDownloader::OK);
    downloader.start_task(url, folder, true);
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(finished.first().at(1).toString(), QString());
    // The first argument carries no data here, since the content went to the file; the empty
    // second argument means no error.
    QVERIFY(finished.first().at(0).toByteArray().isEmpty());
    QCOMPARE(ok.size(), 1);
    QCOMPARE(downloader.filePath(), file);
    QCOMPARE(QFileInfo(file).size(), qint64(m_offer.value("size").toDouble()));
}

int runUpdateTests(int argc, char** argv) {
    TestUpdates tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_updates.moc"
