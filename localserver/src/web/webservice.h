#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "defaultsalt.h"
#include "faultplan.h"
#include "httplistener.h"
#include "requestjournal.h"
#include "serverlog.h"
#include "signon.h"
#include "signonkeys.h"
#include "store/crypto.h"
#include "store/database.h"
#include "store/datafolder.h"
#include "uploadstore.h"
#include "webcalltable.h"
#include "webfaults.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

struct WebOptions {
    std::string dataDir;  // empty: no web services
    std::string signingSalt = kDefaultSigningSalt;
    int uploadPort = 0;      // the upload store's listener; 0 picks a free port
    std::string backupHost;  // an address answering as the backup API host; empty: none
    int64_t uploadMaxBytes = UploadStore::kDefaultMaxBytes;
    int keyBits = SignOnKeys::kKeyBits;                    // tests that cannot wait for a 4096-bit key shorten it
    int passwordIterations = crypto::kPasswordIterations;  // of the seeded accounts; tests shorten it
};

// The school's web services: the web API at "/v2.php", sign-on ("/?act=client_sign", "/?act=token",
// "/auth.php"), usage events ("/?events="), the SDK's event-log uploads, the upload store, and their
// admin calls. State lives
// in SQLite in the data folder, which one server holds at a time.
class WebService {
public:
    static constexpr const char* kApiPath = "/v2.php";
    static constexpr const char* kSignOnPath = "/";
    static constexpr const char* kBrowserLinkPath = "/auth.php";
    // The SDK's event-log uploads (its push hosts point here when the client's settings say so).
    static constexpr const char* kEventLogPushPath = "/v1/clientproducer/pushdata";
    static constexpr const char* kAdminFaultPath = "/admin/web/fault";
    static constexpr const char* kAdminJournalPath = "/admin/web/journal";
    static constexpr const char* kAdminJournalClearPath = "/admin/web/journal/clear";
    static constexpr const char* kAdminReportsPath = "/admin/web/reports";
    // A signed "timestamp" may differ from the server's clock by this much.
    static constexpr int64_t kTimestampWindowSeconds = 600;

    WebService(const WebOptions& options, FaultPlan& plan, ServerLog& log);
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Takes the data folder, opens the database, loads or makes the sign-on keys, and seeds the
    // demo school on first start. False with a message (a folder held by another server too).
    bool open(const std::string& host, std::string& error);
    // Registers the handlers on the server's main listener.
    void install(httplib::Server& server);
    // Starts the upload store's listener and the backup host (on the main listener's port).
    bool startListeners(int httpPort, std::string& error);
    void stop();

    bool seededNow() const { return seededNow_; }
    // The demo accounts as lines for the console.
    std::string demoSchoolText() const;
    int uploadPort() const { return uploads_.port(); }
    int64_t uploadMaxBytes() const { return uploads_.maxBytes(); }
    std::string publicKeyPath() const { return keys_.publicKeyPath(); }
    const WebCallTable& calls() const { return calls_; }
    // For the document services, which share the data folder, the store, the faults and the journal.
    const std::string& dataFolder() const { return folder_.path(); }
    UploadStore& uploads() { return uploads_; }
    WebFaults& faults() { return faults_; }
    RequestJournal& journal() { return journal_; }
    Database& database() { return database_; }

private:
    void handleApi(const httplib::Request& request, httplib::Response& response, bool backupRole);
    void handleSignOn(const httplib::Request& request, httplib::Response& response);
    void handleBrowserLink(const httplib::Request& request, httplib::Response& response);
    void handleEvents(const httplib::Request& request, const FormFields& query, httplib::Response& response);
    void handleEventLogPush(const httplib::Request& request, httplib::Response& response);
    void handleAdminFault(const httplib::Request& request, httplib::Response& response);
    void handleAdminJournal(const httplib::Request& request, httplib::Response& response);
    void handleAdminReports(const httplib::Request& request, httplib::Response& response);

    // Signature, timestamp, call, session and role checks, then the call itself.
    WebReply runCall(const std::string& call, FormFields& fields, const WebCaller* caller, bool backupRole,
                     int64_t now);
    bool signatureHolds(FormFields& fields, const std::string& encode, WebReply& failure) const;
    void answer(const httplib::Request& request, httplib::Response& response, const std::string& call,
                const std::string& who, const WebReply& reply);
    void installApi(httplib::Server& server, bool backupRole);

    WebOptions options_;
    ServerLog& log_;
    std::string host_;
    DataFolder folder_;
    Database database_;
    SignOnKeys keys_;
    RequestJournal journal_;
    WebFaults faults_;
    UploadStore uploads_;
    SignOn signOn_;
    WebCallTable calls_;
    HttpListener backup_;
    bool seededNow_ = false;
    std::string demoText_;
};

}  // namespace localserver
}  // namespace orvane
