#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formfields.h"
#include "webreply.h"

namespace orvane {
namespace localserver {

// Who made a call: the user behind a live "user_session".
struct WebCaller {
    int64_t userId = 0;
    std::string account;
    int userType = 0;  // 1, 11 teachers; 2, 12 students; 3 class teacher
    std::string name;
    std::string pic;
    bool isSupport = false;
};

bool isTeacherType(int userType);
bool isStudentType(int userType);

// Who may call a method: anyone (no session needed), any signed-in user, or one side only.
enum class WebAccess { Anyone, Session, Teacher, Student };

struct WebCallContext {
    const FormFields& params;
    const WebCaller& caller;  // empty for WebAccess::Anyone
    int64_t now;              // seconds since the epoch
};

using WebHandler = std::function<WebReply(const WebCallContext&)>;

// The web API's calls by "act/method".
class WebCallTable {
public:
    struct Entry {
        WebAccess access = WebAccess::Session;
        WebHandler handler;
        // Keys the client always sends; a request without one is refused before the handler runs.
        std::vector<std::string> required;
    };

    void add(const std::string& act, const std::string& method, WebAccess access, WebHandler handler,
             std::vector<std::string> required = {});
    const Entry* find(const std::string& call) const;
    std::vector<std::string> calls() const;

private:
    std::map<std::string, Entry> entries_;
};

// Small readers every call uses.
namespace webparams {
// An integer parameter; false when it is present but not a decimal integer.
bool integer(const FormFields& params, const std::string& key, int64_t& out, int64_t fallback = 0);
// A failure naming the parameter that is missing or malformed.
WebReply invalid(const std::string& key);
// The failure for the first of `keys` that `params` lacks; success when none is missing.
WebReply requireKeys(const FormFields& params, const std::vector<std::string>& keys);
}  // namespace webparams

}  // namespace localserver
}  // namespace orvane
