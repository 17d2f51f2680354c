#pragma once

#include <memory>
#include <string>

#include "Sdk/v3/entity/user.h"
#include "Sdk/zvexport.h"

namespace zuva {

class StreamPrivate;

// A published audio/video stream. The User part is the publishing member; the media fields come
// only from the "stream_info" JSON text. Streams are equal when their stream ids ("aid_vid") are.
class ZV_EXPORT Stream : public User {
public:
    Stream();
    Stream(const User& owner);
    Stream(User&& owner);
    Stream(const Stream& other);
    Stream(Stream&& other);  // the owner part is copied, the stream fields taken over
    Stream& operator=(const Stream& other);
    Stream& operator=(Stream&& other);
    Stream& operator=(const User& owner);  // replaces the owner part only
    Stream& operator=(User&& owner);
    ~Stream();

    // Stores the text and, when it is a JSON object, overwrites every media field from it.
    void setStreamInfo(const std::string& info);
    std::string getStreamInfo() const;
    void setStatus_id(const std::string& statusId);
    std::string getStatus_id() const;
    std::string getStreamId() const;
    // The stream's own session id from stream_info (not the owner's getSession_id()).
    std::string getSessionId() const;
    // {"room_sdk_id","session_extend","session_id","stream_info","user_extend"}, all strings.
    std::string getJson() const;

    int getVideoWidth() const;
    int getVideoHeight() const;
    int getStartBitrate() const;
    int getMaxBitrate() const;
    int getAvgBitrate() const;
    int getTargetBitrate() const;
    int getMinBitrate() const;
    int getMaxFramerate() const;
    unsigned int getVid() const;
    unsigned int getAid() const;
    int getVideoType() const;
    int getContentType() const;
    bool isLive() const;
    std::string getIp() const;
    int getVideoCodecCode() const;
    int getAudioCodecCode() const;
    bool getVideoHide() const;
    std::string getServerGroup() const;

    bool operator==(const Stream& other) const;
    bool operator!=(const Stream& other) const;

private:
    const StreamPrivate& data() const;
    StreamPrivate& data();

    std::unique_ptr<StreamPrivate> d;
};

}  // namespace zuva
