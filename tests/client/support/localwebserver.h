#pragma once

// The local server program with its web services, started once per test program as a child on free
// ports of 127.0.0.1 with a temporary data folder (seeded with the demo school), answering as the
// backup API host on 127.0.0.3 too (and, when asked, one media relay); or with only its signalling
// services, sessions over TCP; and the admin calls that inject its faults.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class MOption;

// The server process ends with the test program's: a test killed at its time limit leaves no server
// behind holding its ports and output.
class ServerProcess : public QProcess {
protected:
    void setupChildProcess() override;
};

class LocalWebServer {
public:
    // The first start seeds the demo school (and makes a sign-on key pair unless one was prepared);
    // sanitizer builds are slow.
    static constexpr int kStartLimitMs = 180000;
    static constexpr const char* kBackupHost = "127.0.0.3";

    // SignallingAndMedia: signalling with sessions over TCP and one media relay on 127.0.0.1, whose
    // media-server list answers at apiUrl(). WebAndMedia: the web services with that relay.
    enum class Services { Web, SignallingOnly, SignallingAndMedia, WebAndMedia };

    explicit LocalWebServer(Services services = Services::Web) : m_services(services) {}
    ~LocalWebServer();
    LocalWebServer(const LocalWebServer&) = delete;
    LocalWebServer& operator=(const LocalWebServer&) = delete;

    // Before start(): the document services' LibreOffice worker starts with the server, which adds
    // teacher1's demo documents (a presentation and a PDF) to the library to be converted.
    void setDocsWarm(bool warm) { m_docsWarm = warm; }
    // False with `error` when the program did not come up.
    bool start(QString& error);
    void stop();

    int httpPort() const { return m_httpPort; }
    // The upload store's port (the object store's bucket host); 0 without the web services.
    int uploadPort() const { return m_uploadPort; }
    QString apiUrl() const;
    // The signalling server-select address.
    QString selectUrl() const;
    QString backupApiUrl() const;
    // The sign-on public key the server made in its data folder.
    QString signOnPublicKeyFile() const;
    // The server's data folder (its documents under "docs/<key>/").
    QString dataFolder() const { return m_dataDir.filePath("data"); }
    // Points the "server" group of the process-wide options store (or of `store`: the settings of a
    // client started as a program) at this server, its sign-on key included, and its media service
    // when it runs one.
    void configureClient(MOption* store = nullptr) const;

    // Blocking admin calls (they do not run the Qt event loop): the answer's JSON object.
    QJsonObject post(const QString& path, const QJsonObject& body) const;
    QJsonObject get(const QString& target) const;
    // A web fault rule ("call", "mode", ...); true when the server took it.
    bool webFault(const QJsonObject& rule) const;
    void clearWebFaults() const;
    // How many requests of a call the journal has seen.
    int journalCount(const QString& call) const;
    // The parameters (secrets masked) and the headers (names in lower case) of a call's last request.
    QJsonObject lastParams(const QString& call) const;
    QJsonObject lastHeaders(const QString& call) const;

    // A port of 127.0.0.1 that refuses connections until the test program ends.
    static int closedPort();
    // A UDP port of 127.0.0.1 that was free a moment ago.
    static int freeUdpPort();

private:
    // A 4096-bit key takes seconds to make: CTest prepares one per run (ZV_TEST_SIGNON_KEY, written by
    // the entry "signon_key_prepare") and each fresh data folder starts with a copy, which the server
    // loads. The demo school is still seeded afresh, since its lessons lie relative to its start.
    bool usePreparedSignOnKey(QString& error) const;
    QStringList arguments() const;
    bool hasWeb() const { return m_services == Services::Web || m_services == Services::WebAndMedia; }
    bool hasMedia() const { return m_services == Services::SignallingAndMedia || m_services == Services::WebAndMedia; }

    const Services m_services;
    ServerProcess m_process;
    QTemporaryDir m_dataDir;
    int m_httpPort = 0;
    int m_uploadPort = 0;
    bool m_docsWarm = false;
};
