/*
 * Checks the server settings that ServerConfig reads from a MOption store: built-in defaults,
 * values from the settings file in place of them, and lists cut from one text. The tests that need
 * a store open an ini file in a temporary folder of their own, so the settings of the machine play
 * no part. Values are written through one store and mostly read through a second on the same file.
 * For the sign-on key an environment variable ranks between the setting and the default.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "foundationtests.h"
#include "web/defaultsalt.h"

class TestServerConfig : public QObject {
    Q_OBJECT
private slots:
    void saltDefaultIsTheLocalWebServices();
    void defaultsAreHttpsAndTheGivenTexts();
    void settingsReplaceDefaultsAsWritten();
    void hostListsAreCommaSeparated();
    void publicKeyFileFromTheEnvironmentUnlessSet();
};

void TestServerConfig::saltDefaultIsTheLocalWebServices() {
    // Client and web services each hold this text in a header of their own. If only one were
    // changed, signatures made with the one would not match those computed with the other.
    QCOMPARE(QString(ServerConfig::kDefaultSigningSalt), QString(orvane::kDefaultSigningSalt));
    const QString salt = ServerConfig::kDefaultSigningSalt;
    QCOMPARE(salt.size(), 27);
    QVERIFY(QRegularExpression("^[a-z0-9]{27}$").match(salt).hasMatch());
}

void TestServerConfig::defaultsAreHttpsAndTheGivenTexts() {
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    const ServerConfig config(&store);
    // value(0) and value(1) give an empty string when the list is too short, which fails the check
    // below with a message instead of stopping the program.
    for (const QString& url :
         {config.apiUrl(), config.backupApiUrl(), config.signOnUrls().value(0), config.signOnUrls().value(1),
          config.eventLogUrl(), config.webSiteUrl(), config.signalSelectUrl(), config.mediaUrl(),
          config.conversionUrl(), config.docApiUrl(), config.recordUrl()}) {
        QVERIFY2(url.startsWith("https://"), qPrintable(url));
    }
    QCOMPARE(config.signOnUrls().size(), 2);
    // The SDK's own event-log hosts unless the settings name others (scripts/run.sh: the local server).
    QCOMPARE(config.eventPushHosts(), (QStringList{"log.orvane.example", "log-fallback.orvane.example"}));
    QCOMPARE(config.signingSalt(), QString(ServerConfig::kDefaultSigningSalt));
    QCOMPARE(config.mediaNamespace(), QString("orvane"));
    // The leading ":/" marks a Qt resource, so the default key needs no file on disk.
    QCOMPARE(config.signOnPublicKeyFile(), QString(":/pubkey/pubkey"));
    QVERIFY(config.caFile().isEmpty());
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(config.organizationKey()).hasMatch());
    QVERIFY(!config.uploadHosts().isEmpty());
    QVERIFY(!config.contentHosts().isEmpty());
    QVERIFY(!config.servicePhone().isEmpty());
    // No object store of ours: the uploader reports failure until one is configured.
    QVERIFY(config.objectStoreUrls().isEmpty());
    QVERIFY(config.objectStoreBucket().isEmpty());
    QVERIFY(config.objectStoreKeyId().isEmpty());
    QVERIFY(config.objectStoreKeySecret().isEmpty());
}

void TestServerConfig::settingsReplaceDefaultsAsWritten() {
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    store.setOption("http://127.0.0.1:18080", ServerConfig::kApiUrl, ServerConfig::kGroup);
    // The slash at the end has to come back unchanged; addresses are not tidied up.
    store.setOption("http://127.0.0.3:18080/", ServerConfig::kBackupApiUrl, ServerConfig::kGroup);
    store.setOption("othersalt", ServerConfig::kSigningSalt, ServerConfig::kGroup);
    store.setOption("/etc/school-ca.pem", ServerConfig::kCaFile, ServerConfig::kGroup);
    // Read back through a second store, as the next run would.
    MOption reread(folder.filePath("setting.ini"));
    const ServerConfig config(&reread);
    QCOMPARE(config.apiUrl(), QString("http://127.0.0.1:18080"));
    QCOMPARE(config.backupApiUrl(), QString("http://127.0.0.3:18080/"));
    QCOMPARE(config.signingSalt(), QString("othersalt"));
    QCOMPARE(config.caFile(), QString("/etc/school-ca.pem"));
    // A key that is absent from the file keeps its default although others in the same group are
    // set.
    QCOMPARE(config.webSiteUrl(), ServerConfig::defaultValue(ServerConfig::kWebSiteUrl));
}

void TestServerConfig::hostListsAreCommaSeparated() {
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    // The blank after the first comma is trimmed and the empty parts after the last name are
    // dropped, so this text yields two hosts and not four.
    store.setOption("127.0.0.1:18083, files.example.org,,", ServerConfig::kUploadHosts, ServerConfig::kGroup);
    MOption reread(folder.filePath("setting.ini"));
    QCOMPARE(ServerConfig(&reread).uploadHosts(), (QStringList{"127.0.0.1:18083", "files.example.org"}));
    store.setOption("http://127.0.0.1:18083, http://127.0.0.1:18080", ServerConfig::kObjectStoreUrls,
                    ServerConfig::kGroup);
    // A third store is opened because the file has changed since the second one was made.
    MOption again(folder.filePath("setting.ini"));
    QCOMPARE(ServerConfig(&again).objectStoreUrls(), (QStringList{"http://127.0.0.1:18083", "http://127.0.0.1:18080"}));
}

void TestServerConfig::publicKeyFileFromTheEnvironmentUnlessSet() {
    QTemporaryDir folder;
    MOption store(folder.filePath("setting.ini"));
    // The config is made before the variable and the setting exist, yet it reports both, so values
    // are looked up at each call. Keep it that way, or a change at run time would go unseen.
    const ServerConfig config(&store);
    qputenv(ServerConfig::kSignOnPublicKeyVariable, "/srv/local/signon-public.pem");
    QCOMPARE(config.signOnPublicKeyFile(), QString("/srv/local/signon-public.pem"));
    // The variable is still set here, so this shows that the setting wins over it.
    store.setOption("/etc/school/signon.pem", ServerConfig::kSignOnPublicKeyFile, ServerConfig::kGroup);
    QCOMPARE(config.signOnPublicKeyFile(), QString("/etc/school/signon.pem"));
    // The environment belongs to the whole process, so the variable is removed before other code
    // asks for the default key.
    qunsetenv(ServerConfig::kSignOnPublicKeyVariable);
}

int runServerConfigTests(int argc, char** argv) {
    TestServerConfig tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_serverconfig.moc"
