#pragma once

#include <json/json.h>

#include <list>
#include <map>
#include <string>

#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/entity/api/userinbean.h"
#include "Sdk/v3/entity/rpc.h"

namespace zuva {

// The join-room reply (also the member-list reply): the room's members, its streams, its room
// states and its server-kept snapshots. Every nested element is read by its own record from the
// element's compact JSON text, so that record's lenient reading rules apply.
class UserAddResBean {
public:
    UserAddResBean() = default;
    // Reads a join-room reply; a text that does not parse leaves every collection empty.
    explicit UserAddResBean(const std::string& body);

    // Reads a member-list reply (strict JSON) into the users; leaves the record unchanged when the
    // text does not parse or has no "user_list".
    void setUsersJson(const std::string& body);

    std::list<UserInBean> users;           // in the order of "user_list"
    std::list<StreamBean> streams;         // sorted by StreamBean's order
    std::list<StatusAddBean> statuses;     // "status_map" members in key order
    std::map<std::string, Rpc> snapshots;  // snapshot key -> remote call

private:
    void readUsers(const Json::Value& root);
    void readStreams(const Json::Value& statusMap);
    void readStatuses(const Json::Value& statusMap);
    void readSnapshots(const Json::Value& root);
};

}  // namespace zuva
