#pragma once

#include <memory>
#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

class UserPrivate;

// A room member: its session, its opaque session_extend text and its profile, which travels as
// the JSON text "user_extend". Value type with deep copies.
class ZV_EXPORT User {
public:
    User();
    User(const User& other);
    User(User&& other) noexcept;
    User& operator=(const User& other);
    User& operator=(User&& other) noexcept;
    ~User();

    std::string getSession_id() const;
    void setSession_id(const std::string& value);
    std::string getRoom_sdk_id() const;
    void setRoom_sdk_id(const std::string& value);
    // The stored profile text: as last stored, or as the last refresh rebuilt it.
    std::string getUser_extend() const;
    // Stores the text and applies the profile members it holds (nothing else when it is not a JSON
    // object); a user id among them makes the refreshing setters rebuild the text.
    void setUser_extend(const std::string& value);
    std::string getSession_extend() const;
    void setSession_extend(const std::string& value);

    // Profile. The setters marked "refresh" rebuild the stored user_extend text from the fields.
    std::string userId() const;
    void setUserId(const std::string& value);  // refresh
    std::string userNickName() const;
    void setUserNickName(const std::string& value);  // refresh
    std::string userAvatar() const;
    void setUserAvatar(const std::string& value);
    std::string loginId() const;
    void setLoginId(const std::string& value);  // refresh
    std::string os() const;
    void setOs(const std::string& value);  // refresh
    std::string versionCode() const;
    void setVersionCode(const std::string& value);
    std::string sdk() const;
    void setSdk(const std::string& value);  // refresh
    std::string device() const;
    void setDevice(const std::string& value);  // refresh
    std::string channel() const;
    void setChannel(const std::string& value);
    std::string roomName() const;
    void setRoomName(const std::string& value);
    std::string privilege() const;
    void setPrivilege(const std::string& value);  // refresh
    int role() const;
    void setRole(int value);  // refresh

    // The profile as built from the fields; the stored text when there is no user id.
    std::string getUserExtendJson() const;
    // {"room_sdk_id","session_extend","session_id","user_extend"}, every member a string.
    std::string getJson() const;

    bool operator==(const User& other) const;  // same session id
    bool operator!=(const User& other) const;

private:
    const UserPrivate& data() const;
    UserPrivate& data();
    void refreshUserExtend();

    // Null only in a moved-from record; reads then see defaults and writes recreate it.
    std::unique_ptr<UserPrivate> d;
};

}  // namespace zuva
