#pragma once

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "faultplan.h"
#include "serverlog.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

class MediaService;
class ServerList;

// The media HTTP calls (server list, recording switch) and their admin calls.
class MediaHttpApi {
public:
    static constexpr const char* kListPath = "/v1/server/group";
    static constexpr const char* kRecordPath = "/v1/switchrecord";
    static constexpr const char* kAdminPath = "/admin/media";
    static constexpr const char* kAdminHostPath = "/admin/media/host";
    static constexpr const char* kAdminListPath = "/admin/media/list";
    static constexpr const char* kAdminRecordPath = "/admin/media/record";
    // Recording requests kept for the admin listing; older ones give way.
    static constexpr size_t kMaxRecords = 1000;

    MediaHttpApi(MediaService& media, ServerList& list, FaultPlan& faults, ServerLog& log);

    void install(httplib::Server& server);

private:
    enum class ListReply { Normal, Code, NoData };
    enum class RecordReply { Accept, Refuse, NotJson };
    // A reply shape in force for the next `left` calls (0: until changed), then Normal again.
    template <typename Reply>
    struct CountedReply {
        Reply reply{};
        int left = 0;
        Reply take() {
            const Reply now = reply;
            if (left > 0 && --left == 0) reply = Reply{};
            return now;
        }
    };

    void handleList(const httplib::Request& request, httplib::Response& response);
    void handleRecord(const httplib::Request& request, httplib::Response& response);
    void handleAdminListing(const httplib::Request& request, httplib::Response& response);
    void handleAdminHost(const httplib::Request& request, httplib::Response& response);
    void handleAdminList(const httplib::Request& request, httplib::Response& response);
    void handleAdminRecord(const httplib::Request& request, httplib::Response& response);

    // The generic call faults of /admin/fault for a call without a session.
    bool applyCallFault(const std::string& path, const httplib::Request& request, httplib::Response& response);
    // Answers a refused request in the services' own shape: HTTP `status`, {"Code": code, "Message"}.
    void refuseCall(const httplib::Request& request, httplib::Response& response, int status, int code,
                    const std::string& message);
    // Reads the admin request body as a JSON object, or answers 400.
    bool readAdminObject(const httplib::Request& request, httplib::Response& response, Json::Value& body);
    void refuseAdmin(const httplib::Request& request, httplib::Response& response, const std::string& message);
    void acceptAdmin(const httplib::Request& request, httplib::Response& response, const std::string& outcome);
    void addRecord(Json::Value record);

    MediaService& media_;
    ServerList& list_;
    FaultPlan& faults_;
    ServerLog& log_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

    std::mutex mutex_;
    CountedReply<ListReply> listReply_;
    int listCode_ = 1;
    std::string listMessage_ = "service unavailable";
    CountedReply<RecordReply> recordReply_;
    std::deque<Json::Value> records_;
    uint64_t recordsSeen_ = 0;
};

}  // namespace localserver
}  // namespace orvane
