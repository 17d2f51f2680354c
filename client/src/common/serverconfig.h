#pragma once

#include <QString>
#include <QStringList>

class MOption;

// The addresses and keys of the school's services: the "server" group of "setting.ini", read at each
// call so a changed file takes effect for the next request. Every base URL carries its scheme and is
// used as written (https is verified; nothing rewrites it). The signing salt and the organisation key
// are secrets: nothing here logs them.
class ServerConfig {
public:
    static constexpr const char* kGroup = "server";

    // Keys of the group.
    static constexpr const char* kApiUrl = "api_url";
    static constexpr const char* kBackupApiUrl = "backup_api_url";
    static constexpr const char* kSignOnUrl = "sign_on_url";
    static constexpr const char* kSecondSignOnUrl = "second_sign_on_url";
    static constexpr const char* kEventLogUrl = "event_log_url";
    static constexpr const char* kEventPushHosts = "event_push_hosts";
    static constexpr const char* kWebSiteUrl = "web_site_url";
    static constexpr const char* kMasterClassUrl = "master_class_url";
    static constexpr const char* kSignalSelectUrl = "signal_select_url";
    static constexpr const char* kMediaUrl = "media_url";
    static constexpr const char* kUploadHosts = "upload_hosts";
    static constexpr const char* kContentHosts = "content_hosts";
    static constexpr const char* kSigningSalt = "signing_salt";
    static constexpr const char* kOrganizationKey = "organization_key";
    static constexpr const char* kMediaNamespace = "media_namespace";
    static constexpr const char* kServicePhone = "service_phone";
    static constexpr const char* kSignOnPublicKeyFile = "sign_on_public_key_file";
    static constexpr const char* kCaFile = "ca_file";
    // The document services: conversion, document API, class records and the object store.
    static constexpr const char* kConversionUrl = "conversion_url";
    static constexpr const char* kDocApiUrl = "doc_api_url";
    static constexpr const char* kRecordUrl = "record_url";
    static constexpr const char* kObjectStoreUrls = "object_store_urls";
    static constexpr const char* kObjectStoreBucket = "object_store_bucket";
    static constexpr const char* kObjectStoreKeyId = "object_store_key_id";
    static constexpr const char* kObjectStoreKeySecret = "object_store_key_secret";
    // The whiteboard page's base (the live page host and its content folder, ending in "/") and the
    // host of the device check's sample document.
    static constexpr const char* kWhiteboardUrl = "whiteboard_url";
    static constexpr const char* kSampleDocUrl = "sample_doc_url";

    // Names the sign-on public key file while the settings name none (scripts/run.sh hands the local
    // sign-on service's key on this way).
    static constexpr const char* kSignOnPublicKeyVariable = "ORVANE_SIGNON_PUBLIC_KEY";

    // The salt the school's web service checks request signatures with.
    static constexpr const char* kDefaultSigningSalt = "orvane4local7school2signing";

    // Over the process-wide options store, or over `store` (tests).
    explicit ServerConfig(MOption* store = nullptr);

    QString apiUrl() const;
    QString backupApiUrl() const;
    // The sign-on hosts in the order they are tried.
    QStringList signOnUrls() const;
    QString eventLogUrl() const;
    // The SDK event log's upload host and its fallback (host or host:port, reached over https; with a
    // scheme, as written): two, comma-separated.
    QStringList eventPushHosts() const;
    // The main web site.
    QString webSiteUrl() const;
    // A page of the web site: its base URL without trailing "/" followed by `pathAndQuery` ("/x.php?a=1").
    QString webSitePage(const QString& pathAndQuery) const;
    // The master-class site.
    QString masterClassUrl() const;
    QString signalSelectUrl() const;
    QString mediaUrl() const;
    // Host names (optionally host:port) that addresses handed out by peers may point at.
    QStringList uploadHosts() const;
    QStringList contentHosts() const;
    QString signingSalt() const;
    QString organizationKey() const;
    QString mediaNamespace() const;
    QString servicePhone() const;
    // The settings' file, else $ORVANE_SIGNON_PUBLIC_KEY, else the compiled-in key.
    QString signOnPublicKeyFile() const;
    // Extra trusted certificates (PEM) beside the system's; empty when none.
    QString caFile() const;
    // The host of the conversion call, of the document API (before "/zuva/api") and of the class
    // records ("/v1/clientrecord").
    QString conversionUrl() const;
    QString docApiUrl() const;
    QString recordUrl() const;
    // The object store's two addresses, the bucket host first and the download host that serves the
    // same bucket second; empty when no object store is configured.
    QStringList objectStoreUrls() const;
    QString objectStoreBucket() const;
    QString objectStoreKeyId() const;
    // A secret: never logged.
    QString objectStoreKeySecret() const;
    QString whiteboardUrl() const;
    QString sampleDocUrl() const;

    // The built-in value of a key of the group (empty text for an unknown key).
    static QString defaultValue(const QString& key);

private:
    QString text(const char* key) const;
    QStringList list(const char* key) const;

    MOption* m_store;
};
