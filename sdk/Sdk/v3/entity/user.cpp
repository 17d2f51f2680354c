/*
 * Keeps a member's data in one heap record behind User and keeps the stored user_extend text in
 * step with the profile fields. Reads and writes go through data(), so an object that was moved
 * from still works. A refreshing setter changes its field and then has getUserExtendJson() rebuild
 * the text; setUser_extend() goes the other way and spreads a received text over the fields. Until
 * a user id is known, the received text is kept as it came. Nothing here locks, so callers must
 * not change one object from two threads.
 */
#include "Sdk/v3/entity/user.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

// A new record starts with role 2 and channel "zuva"; a moved-from User reads these same values.
class UserPrivate {
public:
    std::string sessionId;
    std::string roomSdkId;
    std::string userExtend;
    std::string sessionExtend;
    std::string userId;
    std::string loginId;
    std::string privilege;
    int role = 2;
    std::string nickName;
    std::string sdk;
    std::string os;
    std::string device;
    std::string versionCode;
    std::string avatar;
    std::string channel = "zuva";
    std::string roomName;
};

User::User() : d(new UserPrivate) {}
// Copies through data(), so copying a moved-from User gives a fresh default record, not a null
// one.
User::User(const User& other) : d(new UserPrivate(other.data())) {}
User::User(User&& other) noexcept : d(std::move(other.d)) {}
// Defined here because unique_ptr needs the complete UserPrivate to delete it, and the header only
// declares that class.
User::~User() = default;

User& User::operator=(const User& other) {
    // The new record is built before reset() frees the old one, so a failed allocation leaves this
    // object unchanged.
    if (this != &other) d.reset(new UserPrivate(other.data()));
    return *this;
}

User& User::operator=(User&& other) noexcept {
    if (this != &other) d = std::move(other.d);
    return *this;
}

const UserPrivate& User::data() const {
    // One read-only record shared by all moved-from objects; reading does not allocate a record
    // for them.
    static const UserPrivate defaults;
    return d ? *d : defaults;
}

UserPrivate& User::data() {
    if (!d) d.reset(new UserPrivate);
    return *d;
}

std::string User::getSession_id() const { return data().sessionId; }
void User::setSession_id(const std::string& value) { data().sessionId = value; }
std::string User::getRoom_sdk_id() const { return data().roomSdkId; }
void User::setRoom_sdk_id(const std::string& value) { data().roomSdkId = value; }
std::string User::getUser_extend() const { return data().userExtend; }
std::string User::getSession_extend() const { return data().sessionExtend; }
void User::setSession_extend(const std::string& value) { data().sessionExtend = value; }

std::string User::userId() const { return data().userId; }
void User::setUserId(const std::string& value) {
    data().userId = value;
    refreshUserExtend();
}
std::string User::userNickName() const { return data().nickName; }
void User::setUserNickName(const std::string& value) {
    data().nickName = value;
    refreshUserExtend();
}
std::string User::userAvatar() const { return data().avatar; }
// Does not touch the stored text: the new avatar shows in getUser_extend() only after a refreshing
// setter has run.
void User::setUserAvatar(const std::string& value) { data().avatar = value; }
std::string User::loginId() const { return data().loginId; }
void User::setLoginId(const std::string& value) {
    data().loginId = value;
    refreshUserExtend();
}
std::string User::os() const { return data().os; }
void User::setOs(const std::string& value) {
    data().os = value;
    refreshUserExtend();
}
std::string User::versionCode() const { return data().versionCode; }
void User::setVersionCode(const std::string& value) { data().versionCode = value; }
std::string User::sdk() const { return data().sdk; }
void User::setSdk(const std::string& value) {
    data().sdk = value;
    refreshUserExtend();
}
std::string User::device() const { return data().device; }
void User::setDevice(const std::string& value) {
    data().device = value;
    refreshUserExtend();
}
std::string User::channel() const { return data().channel; }
void User::setChannel(const std::string& value) { data().channel = value; }
std::string User::roomName() const { return data().roomName; }
void User::setRoomName(const std::string& value) { data().roomName = value; }
std::string User::privilege() const { return data().privilege; }
void User::setPrivilege(const std::string& value) {
    data().privilege = value;
    refreshUserExtend();
}
int User::role() const { return data().role; }
void User::setRole(int value) {
    data().role = value;
    refreshUserExtend();
}

// Without a user id this stores the old text back unchanged, so early setter calls cannot
// overwrite a received text.
void User::refreshUserExtend() { data().userExtend = getUserExtendJson(); }

std::string User::getUserExtendJson() const {
    const UserPrivate& p = data();
    if (p.userId.empty()) return p.userExtend;
    Json::Value root(Json::objectValue);
    root["user_id"] = p.userId;
    root["user_nickname"] = p.nickName;
    root["user_avatar"] = p.avatar;
    root["login_id"] = p.loginId;
    root["os"] = p.os;
    root["version_code"] = p.versionCode;
    root["sdk"] = p.sdk;
    root["device"] = p.device;
    root["channel"] = p.channel;
    root["room_name"] = p.roomName;
    Json::Value privilege;  // null when empty or not JSON
    // The field holds privilege as text but the profile carries it as a nested value, so it is
    // parsed here; setUser_extend() writes it back to text.
    if (!p.privilege.empty()) json::parse(p.privilege, privilege);
    root["privilege"] = privilege;
    root["role"] = p.role;
    return json::write(root);
}

void User::setUser_extend(const std::string& value) {
    // The raw text is stored before parsing, so it is kept even when it is not a JSON object.
    data().userExtend = value;
    Json::Value root;
    if (!json::parseObject(value, root)) return;

    std::string text;
    // The user id goes first because later refreshes rebuild the text only once an id is set. With
    // {"user_id":"u1","role":3} this call rebuilds the text with the old role, and the role step
    // below rebuilds it with 3.
    if (json::tryGetString(root, "user_id", text)) setUserId(text);
    if (json::tryGetString(root, "user_nickname", text)) setUserNickName(text);
    if (json::tryGetString(root, "user_avatar", text)) data().avatar = text;
    if (json::tryGetString(root, "login_id", text)) setLoginId(text);
    // A missing or null privilege leaves the current one as it is.
    const Json::Value privilege = root.get("privilege", Json::Value());
    if (!privilege.isNull()) setPrivilege(json::write(privilege));
    int role = 0;
    if (json::tryGetInt(root, "role", role)) {
        data().role = role;
        refreshUserExtend();
    }
    if (json::tryGetString(root, "version_code", text)) data().versionCode = text;
    if (json::tryGetString(root, "os", text)) setOs(text);
    int64_t sdkNumber = 0;
    if (json::tryGetString(root, "sdk", text)) {
        setSdk(text);
    } else if (json::tryGetInt64(root, "sdk", sdkNumber)) {
        // When no string can be read, an integer is accepted and kept as decimal text, so 7
        // becomes "7".
        setSdk(std::to_string(sdkNumber));
    }
    if (json::tryGetString(root, "device", text)) setDevice(text);
    if (json::tryGetString(root, "channel", text)) data().channel = text;
    if (json::tryGetString(root, "room_name", text)) data().roomName = text;
}

std::string User::getJson() const {
    const UserPrivate& p = data();
    Json::Value root(Json::objectValue);
    root["session_id"] = p.sessionId;
    root["room_sdk_id"] = p.roomSdkId;
    // Nested as a string, so the profile JSON appears escaped inside the outer object.
    root["user_extend"] = p.userExtend;
    root["session_extend"] = p.sessionExtend;
    return json::write(root);
}

// The profile plays no part, and two users without a session id compare equal.
bool User::operator==(const User& other) const { return data().sessionId == other.data().sessionId; }
bool User::operator!=(const User& other) const { return !(*this == other); }

}  // namespace zuva
