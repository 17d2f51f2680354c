/*
 * Reads service settings from an MOption store and falls back to a built-in table. The public
 * getters are thin: single values come from text(), comma-separated ones from list(), which itself
 * builds on text(). Nothing is kept between calls except the store pointer and the table of
 * defaults. Two getters add rules of their own: webSitePage() joins a path to the base, and
 * signOnPublicKeyFile() looks at the environment between the stored value and the default.
 */
#include "common/serverconfig.h"

#include <QHash>

#include "common/moption.h"

namespace {

// Built on the first call and shared afterwards. A key added to the class needs a row here too, or
// it reads as empty text until a value is stored.
const QHash<QString, QString>& defaults() {
    static const QHash<QString, QString> values = {
        {ServerConfig::kApiUrl, "https://api.orvane.com"},
        {ServerConfig::kBackupApiUrl, "https://api2.orvane.com"},
        {ServerConfig::kSignOnUrl, "https://sso.orvane.com"},
        {ServerConfig::kSecondSignOnUrl, "https://sso2.orvane.com"},
        {ServerConfig::kEventLogUrl, "https://events.orvane.com"},
        {ServerConfig::kEventPushHosts, "log.orvane.example,log-fallback.orvane.example"},
        {ServerConfig::kWebSiteUrl, "https://www.orvane.com"},
        {ServerConfig::kMasterClassUrl, "https://master.orvane.com"},
        {ServerConfig::kSignalSelectUrl, "https://signal.orvane.com/server/select.do"},
        {ServerConfig::kMediaUrl, "https://media.orvane.com"},
        {ServerConfig::kUploadHosts, "upload.orvane.com"},
        {ServerConfig::kContentHosts, "files.orvane.com,www.orvane.com"},
        {ServerConfig::kSigningSalt, ServerConfig::kDefaultSigningSalt},
        {ServerConfig::kOrganizationKey, "6f7276616e65636c69656e746b657931"},
        {ServerConfig::kMediaNamespace, "orvane"},
        {ServerConfig::kServicePhone, "400-000-0000"},
        {ServerConfig::kSignOnPublicKeyFile, ":/pubkey/pubkey"},
        {ServerConfig::kCaFile, ""},
        {ServerConfig::kConversionUrl, "https://convert.orvane.com"},
        {ServerConfig::kDocApiUrl, "https://docs.orvane.com"},
        {ServerConfig::kRecordUrl, "https://record.orvane.com"},
        {ServerConfig::kObjectStoreUrls, ""},
        {ServerConfig::kObjectStoreBucket, ""},
        {ServerConfig::kObjectStoreKeyId, ""},
        {ServerConfig::kObjectStoreKeySecret, ""},
        {ServerConfig::kWhiteboardUrl, "https://live.orvane.com/zuva/"},
        {ServerConfig::kSampleDocUrl, "https://sample.orvane.com"},
    };
    return values;
}

}  // namespace

// The store is borrowed, not owned: one passed in must outlive this object.
ServerConfig::ServerConfig(MOption* store) : m_store(store ? store : MOption::instance()) {}

QString ServerConfig::defaultValue(const QString& key) { return defaults().value(key); }

// Validity, not emptiness, decides on the default, so a service can be switched off by storing an
// empty value.
QString ServerConfig::text(const char* key) const {
    const QVariant value = m_store->option(key, kGroup);
    // A key that was never written reads its built-in value; one written empty stays empty.
    if (!value.isValid()) return defaultValue(key);
    // QSettings reads "a,b" back as a list.
    if (value.type() == QVariant::StringList) return value.toStringList().join(',');
    return value.toString().trimmed();
}

// Blank items are dropped and the others trimmed: "a, ,b" splits into "a", " " and "b" and gives
// {"a", "b"}.
QStringList ServerConfig::list(const char* key) const {
    QStringList out;
    for (const QString& item : text(key).split(',', Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty()) out << item.trimmed();
    }
    return out;
}

QString ServerConfig::apiUrl() const { return text(kApiUrl); }
QString ServerConfig::backupApiUrl() const { return text(kBackupApiUrl); }
// Has two entries in every case: an address stored as empty stays in its place as an empty string,
// unlike in list(), which would drop it.
QStringList ServerConfig::signOnUrls() const { return {text(kSignOnUrl), text(kSecondSignOnUrl)}; }
QString ServerConfig::eventLogUrl() const { return text(kEventLogUrl); }
QStringList ServerConfig::eventPushHosts() const { return list(kEventPushHosts); }
QString ServerConfig::webSiteUrl() const { return text(kWebSiteUrl); }
QString ServerConfig::webSitePage(const QString& pathAndQuery) const {
    QString base = webSiteUrl();
    while (base.endsWith('/')) base.chop(1);
    return base + pathAndQuery;
}
QString ServerConfig::masterClassUrl() const { return text(kMasterClassUrl); }
QString ServerConfig::signalSelectUrl() const { return text(kSignalSelectUrl); }
QString ServerConfig::mediaUrl() const { return text(kMediaUrl); }
QStringList ServerConfig::uploadHosts() const { return list(kUploadHosts); }
QStringList ServerConfig::contentHosts() const { return list(kContentHosts); }
QString ServerConfig::signingSalt() const { return text(kSigningSalt); }
QString ServerConfig::organizationKey() const { return text(kOrganizationKey); }
QString ServerConfig::mediaNamespace() const { return text(kMediaNamespace); }
QString ServerConfig::servicePhone() const { return text(kServicePhone); }
QString ServerConfig::signOnPublicKeyFile() const {
    // The environment counts only while the key was never written; a stored value, even an empty
    // one, wins over it. This has to be asked of the store directly, since text() would already
    // have put the default in place.
    if (!m_store->option(kSignOnPublicKeyFile, kGroup).isValid()) {
        const QString fromEnvironment = qEnvironmentVariable(kSignOnPublicKeyVariable).trimmed();
        // A variable that is unset or holds only blanks falls through to the built-in path.
        if (!fromEnvironment.isEmpty()) return fromEnvironment;
    }
    // Gives the stored value or the default, a ":/" path that Qt reads from the program's
    // resources.
    return text(kSignOnPublicKeyFile);
}
QString ServerConfig::caFile() const { return text(kCaFile); }
QString ServerConfig::conversionUrl() const { return text(kConversionUrl); }
QString ServerConfig::docApiUrl() const { return text(kDocApiUrl); }
QString ServerConfig::recordUrl() const { return text(kRecordUrl); }
QStringList ServerConfig::objectStoreUrls() const { return list(kObjectStoreUrls); }
QString ServerConfig::objectStoreBucket() const { return text(kObjectStoreBucket); }
QString ServerConfig::objectStoreKeyId() const { return text(kObjectStoreKeyId); }
QString ServerConfig::objectStoreKeySecret() const { return text(kObjectStoreKeySecret); }
// Returned without touching a trailing "/", so code that appends to it relies on the setting
// having one.
QString ServerConfig::whiteboardUrl() const { return text(kWhiteboardUrl); }
QString ServerConfig::sampleDocUrl() const { return text(kSampleDocUrl); }
