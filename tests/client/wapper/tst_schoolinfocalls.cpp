// Banners and client updates against the local web services: what is stored in "setting.ini" and
// "update2.ini", and what each kind of answer signals.
#include <QFile>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "common/banner.h"
#include "common/moption.h"
#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webcallstests.h"

namespace {

QString updateFile() { return getDataPath() + "/update2.ini"; }

// The server answers the banner call with status 0 and exactly this data, so a row decides which
// list the client gets.
QJsonObject bannerFault(const QJsonValue& data) {
    return QJsonObject{{"call", "banner/banner_list"}, {"mode", "status"}, {"status", 0}, {"data", data}};
}

}  // namespace

class TestSchoolInfoCalls : public QObject {
    Q_OBJECT
private slots:
    // The version is set again for each test because latestVersion() changes it twice in the
    // process-wide options.
    void init() {
        server().configureClient();
        MOption::instance()->setOption("orvane_client_5.0.3", "version", "version");
    }
    // Keeps one row's fault rule from answering the calls of the next row.
    void cleanup() { server().clearWebFaults(); }

    void startUpAsksForBothBanners();
    void bannerKeepsOrReplaces_data();
    void bannerKeepsOrReplaces();
    void latestVersion();
    void upgradeAnswers_data();
    void upgradeAnswers();
};

// The old texts are planted first, so "/files/" can only come from the answers to this request.
void TestSchoolInfoCalls::startUpAsksForBothBanners() {
    Banner::setBannerForAdDialog("old ad");
    Banner::setBannerForDevDialog("old dev");
    // getBanners() is given no wrapper, so the login is made on the shared instance instead of a
    // local one.
    ApiWrapper* wrapper = ApiWrapper::instance();
    logInAs(*wrapper, "student1");  // the request carries no session even so
    Banner::getBanners();
    QTRY_VERIFY_WITH_TIMEOUT(Banner::bannerForAdDialog().contains("/files/"), kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Banner::bannerForDevDialog().contains("/files/"), kReplyLimitMs);
    // Only the later of the two banner requests is looked at here.
    const QJsonObject params = server().lastParams("banner/banner_list");
    QVERIFY(!params.contains("user_session"));
    QVERIFY(!params.contains("user_type"));
    QCOMPARE(params.value("channel_id").toString(), QString("2"));
}

// Kind 12 belongs to the "ad" text and kind 13 to the "devAd" text. A column that still says "old
// ad" or "old dev" means that the stored text was left alone.
void TestSchoolInfoCalls::bannerKeepsOrReplaces_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("devAd");
    QTest::newRow("12, first of two") << 12
                                      << bannerFault(QJsonArray{QJsonObject{{"banner_url", "a"}},
                                                                QJsonObject{{"banner_url", "b"}}})
                                      << "a"
                                      << "old dev";
    // Only the first entry counts: without a "banner_url" it stores an empty text, and the "b" of
    // the second entry is not used instead.
    QTest::newRow("13, first without an address")
        << 13 << bannerFault(QJsonArray{QJsonObject{{"x", 1}}, QJsonObject{{"banner_url", "b"}}}) << "old ad"
        << "";
    // An empty list differs from an entry without an address: it keeps the old text.
    QTest::newRow("12, empty list") << 12 << bannerFault(QJsonArray()) << "old ad"
                                    << "old dev";
    QTest::newRow("12, refused") << 12 << QJsonObject{{"call", "banner/banner_list"}, {"mode", "status"}} << "old ad"
                                 << "old dev";
    QTest::newRow("12, unreachable") << 12 << QJsonObject{{"call", "banner/banner_list"}, {"mode", "refuse"}}
                                     << "old ad"
                                     << "old dev";
    // The answer is a good one, but this kind has no stored text, so both stay as they were.
    QTest::newRow("14 stores nothing") << 14 << bannerFault(QJsonArray{QJsonObject{{"banner_url", "c"}}}) << "old ad"
                                       << "old dev";
}

void TestSchoolInfoCalls::bannerKeepsOrReplaces() {
    QFETCH(int, kind);
    QFETCH(QJsonObject, fault);
    // With known texts in place, a text that was kept can be told from one that was emptied.
    Banner::setBannerForAdDialog("old ad");
    Banner::setBannerForDevDialog("old dev");
    QVERIFY(server().webFault(fault));
    ApiWrapper wrapper;
    // The manager reports failed replies as finished too, so the wait also ends in the rows that
    // store nothing.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callBanner(kind);
    QVERIFY(handled.wait(kReplyLimitMs));
    QCOMPARE(server().lastParams("banner/banner_list").value("banner_recommend").toString(), QString::number(kind));
    // QTEST compares with the named column of the current row, which is why "ad" and "devAd" are
    // not fetched above.
    QTEST(Banner::bannerForAdDialog(), "ad");
    QTEST(Banner::bannerForDevDialog(), "devAd");
}

// Three checks run on one wrapper: a good answer, a failure that must leave the first result in
// place, and a version with nothing after its last underscore.
void TestSchoolInfoCalls::latestVersion() {
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy latest(&wrapper, &ApiWrapper::getUpdateClientList);
    wrapper.UpdateClient();
    QVERIFY(latest.wait(kReplyLimitMs));
    QCOMPARE(latest.at(0).at(0).toJsonValue().toObject().value("client_ver").toString(), QString("5.1.0"));
    QCOMPARE(wrapper.UpdateInfo().toObject().value("client_ver").toString(), QString("5.1.0"));
    QJsonObject params = server().lastParams("client/latest_ver");
    QCOMPARE(params.value("client_type").toString(), QString("14"));
    // Only the part after the last underscore of "orvane_client_5.0.3" is sent. Further down,
    // "503" has no underscore and goes out whole.
    QCOMPARE(params.value("client_ver").toString(), QString("5.0.3"));

    // A failure keeps what the last check stored and signals nothing.
    QVERIFY(server().webFault({{"call", "client/latest_ver"}, {"mode", "status"}, {"error", "no"}}));
    // Created after the first answer, so it sees only the later ones; each wait below needs a new
    // reply.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    MOption::instance()->setOption("503", "version", "version");
    wrapper.UpdateClient();
    QVERIFY(handled.wait(kReplyLimitMs));
    // The one signal counted here is that of the first check.
    QCOMPARE(latest.size(), 1);
    QCOMPARE(wrapper.UpdateInfo().toObject().value("client_ver").toString(), QString("5.1.0"));
    QCOMPARE(server().lastParams("client/latest_ver").value("client_ver").toString(), QString("503"));
    MOption::instance()->setOption("orvane_client_", "version", "version");
    wrapper.UpdateClient();
    QVERIFY(handled.wait(kReplyLimitMs));
    params = server().lastParams("client/latest_ver");
    // A missing key would also read as an empty text, so its presence is checked apart from its
    // value.
    QVERIFY(params.contains("client_ver"));
    QCOMPARE(params.value("client_ver").toString(), QString());
}

// "signalled" tells whether clientUpdateV2 is emitted, and "needUpdate" is its first argument.
// Where nothing is signalled, the columns for the signal's contents are not compared. Among the
// signalled rows, the file is expected just where the answer has a "url".
void TestSchoolInfoCalls::upgradeAnswers_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<bool>("needUpdate");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("url");
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<bool>("fileWritten");
    // Works on a copy and adds the two keys that turn a row's answer fields into a fault rule.
    auto answer = [](const QJsonObject& fields) {
        QJsonObject fault = fields;
        fault.insert("call", "ver/upgrade");
        fault.insert("mode", "status");
        return fault;
    };
    // An empty object sets no rule, so the server gives its own answer.
    QTest::newRow("the server's newer version") << QJsonObject() << true << true << "Demo update"
                                                << "/files/" << qulonglong(33) << true;
    QTest::newRow("only a version number")
        << answer({{"status", 0}, {"data", QJsonObject{{"ver_no", "5.0.3"}}}}) << true << true << ""
        << "" << qulonglong(0) << false;
    // A size sent as text is read as a number, "1234" giving 1234, while an "add" that is an array
    // is dropped without spoiling the rest.
    QTest::newRow("size as digits, add as array")
        << answer(
               {{"status", 0},
                {"data",
                 QJsonObject{{"url", "http://u/p.pkg"}, {"size", "1234"}, {"add", QJsonArray{1}}, {"upgrade", true}}}})
        << true << true << ""
        << "http://u/p.pkg" << qulonglong(1234) << true;
    // 1e30 is far above the largest 64-bit value, about 1.8e19, and must come out as 0 instead of
    // a wrapped or undefined number.
    QTest::newRow("size beyond 64 bits") << answer({{"status", 0}, {"data", QJsonObject{{"size", 1e30}}}}) << true
                                         << true << ""
                                         << "" << qulonglong(0) << false;
    // Statuses 1 and 2 are still signalled with needUpdate true, and the "error" text takes the
    // place of the description.
    QTest::newRow("status 1") << answer({{"status", 1}, {"error", "x"}}) << true << true << "x"
                              << "" << qulonglong(0) << false;
    QTest::newRow("status 2") << answer({{"status", 2}, {"error", "y"}}) << true << true << "y"
                              << "" << qulonglong(0) << false;
    QTest::newRow("status 3") << answer({{"status", 3}}) << false << false << ""
                              << "" << qulonglong(0) << false;
    // The text "0" is not taken for the number 0, so even an answer with a "url" signals nothing.
    QTest::newRow("status as text") << answer({{"status", "0"}, {"data", QJsonObject{{"url", "u"}}}}) << false << false
                                    << ""
                                    << "" << qulonglong(0) << false;
    QTest::newRow("data as array") << answer({{"status", 0}, {"data", QJsonArray{QJsonObject{{"url", "u"}}}}}) << false
                                   << false << ""
                                   << "" << qulonglong(0) << false;
    // Unlike status 3, a reply without a body is signalled, with needUpdate false and a fixed
    // text.
    QTest::newRow("empty body") << QJsonObject{{"call", "ver/upgrade"}, {"mode", "refuse"}} << true << false
                                << "The server returns error data solution!"
                                << "" << qulonglong(0) << false;
}

void TestSchoolInfoCalls::upgradeAnswers() {
    QFETCH(QJsonObject, fault);
    QFETCH(bool, signalled);
    QFETCH(QString, url);
    QFETCH(bool, fileWritten);
    // An earlier row may have written the file, and the existence check below must speak for this
    // row alone.
    QFile::remove(updateFile());
    if (!fault.isEmpty()) QVERIFY(server().webFault(fault));
    ApiWrapper wrapper;
    logInAs(wrapper, "student1");
    QSignalSpy updates(&wrapper, &ApiWrapper::clientUpdateV2);
    // The wait is on the reply and not on the update signal, which does not come in every row and
    // would then run into the time limit.
    QSignalSpy handled(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    wrapper.callClientV2Update("orvane_client_5.0.0", "Debian 12", "{\"cpu\":\"x86_64\"}");
    QVERIFY(handled.wait(kReplyLimitMs));
    QCOMPARE(updates.size(), signalled ? 1 : 0);
    const QJsonObject params = server().lastParams("ver/upgrade");
    // This call sends the version just as it was passed in, prefix included, unlike
    // UpdateClient().
    QCOMPARE(params.value("ver_no").toString(), QString("orvane_client_5.0.0"));
    QCOMPARE(params.value("type").toString(), QString("1"));
    QCOMPARE(params.value("os").toString(), QString("Debian 12"));
    QCOMPARE(QFile::exists(updateFile()), fileWritten);
    // There is no signal to read in these rows, and at(0) on an empty spy would be out of range.
    if (!signalled) return;
    QTEST(updates.at(0).at(0).toBool(), "needUpdate");
    const UpdateInfoV2 info = updates.at(0).at(1).value<UpdateInfoV2>();
    QTEST(info.description, "description");
    // The column holds only a part of the address. An empty column needs its own check, because
    // every text contains the empty one.
    QVERIFY2(url.isEmpty() ? info.url.isEmpty() : info.url.contains(url), qPrintable(info.url));
    QTEST(qulonglong(info.size), "size");
    QVERIFY(info.addFiles.isEmpty());
    if (!fileWritten) return;
    // Read back through a separate QSettings object, so the comparison is between the file and
    // what was signalled.
    QSettings written(updateFile(), QSettings::IniFormat);
    written.beginGroup("version2");
    QCOMPARE(written.value("url").toString(), info.url);
    QCOMPARE(written.value("size").toULongLong(), info.size);
    QCOMPARE(written.value("force").toBool(), info.force);
    QCOMPARE(written.value("sha256").toString(), info.sha256);
    QVERIFY(written.value("addfiles").toMap().isEmpty());
    if (fault.isEmpty()) {
        // The server's own package: its digest comes with the answer.
        QCOMPARE(info.sha256.size(), 64);
        QCOMPARE(info.verNo, QString("5.1.0"));
    } else {
        // Of the rows with a fault rule, only "size as digits, add as array" writes a file and
        // gets this far; its "upgrade" of true must arrive as `force`.
        QVERIFY(info.force);
    }
}

int runSchoolInfoCallTests(int argc, char** argv) {
    TestSchoolInfoCalls tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_schoolinfocalls.moc"
