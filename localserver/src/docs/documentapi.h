#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

class Database;
class UploadStore;
class WebFaults;
class RequestJournal;
class ServerLog;

// The document API under "/zuva/api/document/" and the record host's "/v1/clientrecord".
// Answers are {"errorcode","errormsg","data"} (uploads add "fileId"). A caller names itself by a
// "user_token" that must be a live session of the web services, or else by "login_id" (the
// client sends it empty), which then names the owner. Uploaded files go to the upload store, whose
// addresses the conversion call accepts; they are never served as pages.
class DocumentApi {
public:
    static constexpr const char* kBase = "/zuva/api/document/";
    static constexpr const char* kRecordPath = "/v1/clientrecord";

    DocumentApi(Database& database, UploadStore& uploads, WebFaults& faults, RequestJournal& journal, ServerLog& log,
                int64_t maxFileBytes);

    // Creates the documents table when missing; false with a message.
    bool open(std::string& error);
    // Registers the calls on a listener (the HTTP port, and the upload port for larger files).
    void install(httplib::Server& server);

private:
    struct Owner {
        std::string key;  // "user:<id>" or "login:<login_id>"
    };
    struct Reply {
        int code = 0;
        std::string message;
        Json::Value data;
        int64_t fileId = -1;  // uploads: the new document's id
    };

    void handleUpload(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader, bool shared);
    void handleJson(const httplib::Request& request, httplib::Response& response, const std::string& call);
    void handleRecord(const httplib::Request& request, httplib::Response& response);

    bool identify(const std::string& userToken, bool hasToken, const std::string& loginId, bool hasLoginId,
                  Owner& owner, Reply& failure) const;
    Reply remove(const Json::Value& body, const Owner& owner);
    Reply select(const Json::Value& body, const Owner& owner, bool shared);
    Reply checkUpload(const Json::Value& body, const Owner& owner);
    Reply saveResult(const Json::Value& body, const Owner& owner);
    Json::Value recordOf(const Json::Value& row) const;
    void answer(const httplib::Request& request, httplib::Response& response, const std::string& call,
                const Reply& reply);
    // Journals the call and applies its fault; true when the fault answered.
    bool fault(const std::string& call, const Json::Value& maskedParams, const httplib::Request& request,
               httplib::Response& response);

    Database& database_;
    UploadStore& uploads_;
    WebFaults& faults_;
    RequestJournal& journal_;
    ServerLog& log_;
    int64_t maxFileBytes_;
};

}  // namespace localserver
}  // namespace orvane
