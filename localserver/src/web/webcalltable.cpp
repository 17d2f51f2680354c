/*
 * Maps "act/method" strings to handlers with their access level and required keys, and supplies
 * the parameter checks handlers can share.
 */
#include "webcalltable.h"

#include <cerrno>
#include <cstdlib>

namespace orvane {
namespace localserver {

bool isTeacherType(int userType) { return userType == 1 || userType == 11 || userType == 3; }

bool isStudentType(int userType) { return userType == 2 || userType == 12; }

void WebCallTable::add(const std::string& act, const std::string& method, WebAccess access, WebHandler handler,
                       std::vector<std::string> required) {
    Entry entry;
    entry.access = access;
    entry.handler = std::move(handler);
    entry.required = std::move(required);
    // Adding the same act and method again replaces the earlier entry.
    entries_[act + "/" + method] = std::move(entry);
}

// Null for an unknown call. The pointer leads into the table itself, so a later add under the same
// key changes what it shows.
const WebCallTable::Entry* WebCallTable::find(const std::string& call) const {
    const auto it = entries_.find(call);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> WebCallTable::calls() const {
    std::vector<std::string> names;
    for (const auto& entry : entries_) names.push_back(entry.first);
    return names;
}

namespace webparams {

bool integer(const FormFields& params, const std::string& key, int64_t& out, int64_t fallback) {
    if (!params.has(key)) {
        out = fallback;
        return true;
    }
    const std::string text = params.get(key);
    // A key that is present but empty is an error, not the fallback.
    if (text.empty() || text.size() > 19) return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Nineteen characters can still overflow, as 9999999999999999999 does, which only errno shows;
    // text left over, as in "12a", fails through `end`. `out` stays untouched.
    if (errno != 0 || *end != '\0') return false;
    out = value;
    return true;
}

WebReply invalid(const std::string& key) {
    return WebReply::failure(kWebBadRequest, "\"" + key + "\" is missing or not valid");
}

// Names the first absent key only, and does not look at values.
WebReply requireKeys(const FormFields& params, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        if (!params.has(key)) return invalid(key);
    }
    return WebReply::success();
}

}  // namespace webparams

}  // namespace localserver
}  // namespace orvane
