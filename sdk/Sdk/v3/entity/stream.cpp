/*
 * Holds a media stream: the owner is the User base, and the settings sit in a StreamPrivate block
 * behind d. setStreamInfo takes the stream's JSON text, keeps it as given and unpacks it into the
 * fields the getters read. getJson goes the other way and wraps the kept text with the owner's
 * fields. A moved-from stream has no block; reads then see shared defaults, and the first write
 * makes a new block.
 */
#include "Sdk/v3/entity/stream.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/tool.h"

namespace zuva {

// The values a stream shows until setStreamInfo reads a JSON object.
class StreamPrivate {
public:
    int videoWidth = 160;
    int videoHeight = 90;
    int startBitrate = 300;
    int maxBitrate = 500;
    int avgBitrate = 400;
    int targetBitrate = 400;
    int minBitrate = 200;
    int maxFramerate = 15;
    unsigned int vid = 0;
    unsigned int aid = 0;
    int videoType = 3;
    int contentType = 2;
    bool live = false;
    std::string ip;
    int videoCodecCode = 1;
    int audioCodecCode = 2;
    bool videoHide = false;
    std::string serverGroup = "zuva";
    std::string streamInfo;
    std::string statusId;
    // Comes from the session_id inside the stream text. The owner's session id is held by User,
    // and the two can differ.
    std::string sessionId;
    std::string streamId;
};

Stream::Stream() : d(new StreamPrivate) {}
Stream::Stream(const User& owner) : User(owner), d(new StreamPrivate) {}
Stream::Stream(User&& owner) : User(std::move(owner)), d(new StreamPrivate) {}
Stream::Stream(const Stream& other) : User(other), d(new StreamPrivate(other.data())) {}
// The source keeps its owner, since the cast makes the User part a copy, and gives up just its
// settings.
Stream::Stream(Stream&& other) : User(static_cast<const User&>(other)), d(std::move(other.d)) {}
Stream::~Stream() = default;

Stream& Stream::operator=(const Stream& other) {
    if (this != &other) {
        User::operator=(static_cast<const User&>(other));
        // The owner is already replaced at this point, so a failed allocation leaves the new owner
        // with the old settings.
        d.reset(new StreamPrivate(other.data()));
    }
    return *this;
}

Stream& Stream::operator=(Stream&& other) {
    if (this != &other) {
        User::operator=(static_cast<const User&>(other));
        d = std::move(other.d);
    }
    return *this;
}

Stream& Stream::operator=(const User& owner) {
    // Changes the owner alone; the settings and the ids in the block stay.
    User::operator=(owner);
    return *this;
}

Stream& Stream::operator=(User&& owner) {
    User::operator=(std::move(owner));
    return *this;
}

const StreamPrivate& Stream::data() const {
    static const StreamPrivate defaults;
    return d ? *d : defaults;
}

StreamPrivate& Stream::data() {
    if (!d) d.reset(new StreamPrivate);
    return *d;
}

void Stream::setStreamInfo(const std::string& info) {
    StreamPrivate& p = data();
    // The text is stored before parsing, so even text that is no JSON object comes back from
    // getStreamInfo and getJson, while the parsed fields keep their former values.
    p.streamInfo = info;
    Json::Value root;
    if (!json::parseObject(info, root)) return;

    // Every field is overwritten: a member that is missing or of another type gives 0, false or empty.
    auto number = [&root](const char* key) { return json::getInt(root, key, 0); };
    auto unsignedNumber = [&root](const char* key) {
        uint32_t value = 0;
        json::tryGetUInt32(root, key, value);
        return value;
    };
    p.aid = unsignedNumber("aid");
    p.vid = unsignedNumber("vid");
    // Derived from the two ids just read, so it must come after them.
    p.streamId = Tool::mediaId(p.aid, p.vid);
    p.sessionId = json::getString(root, "session_id");
    // Defaults do not survive a partial text: {"width":640} gives width 640 and height 0, not 90.
    p.videoWidth = number("width");
    p.videoHeight = number("height");
    p.startBitrate = number("start_bitrate");
    p.maxBitrate = number("max_bitrate");
    p.avgBitrate = number("avg_bitrate");
    p.targetBitrate = number("target_bitrate");
    p.minBitrate = number("min_bitrate");
    p.maxFramerate = number("max_framerate");
    p.videoType = number("video_type");
    // Read as unsigned and then cast, so a value above 2147483647 turns negative: 4294967295
    // becomes -1.
    p.contentType = static_cast<int>(unsignedNumber("content_type"));
    p.live = json::getBool(root, "live");
    p.ip = json::getString(root, "ip");
    p.serverGroup = json::getString(root, "server_group");
    p.videoCodecCode = number("video_codec_code");
    p.audioCodecCode = number("audio_codec_code");
    p.videoHide = json::getBool(root, "video_hide");
}

std::string Stream::getStreamInfo() const { return data().streamInfo; }
void Stream::setStatus_id(const std::string& statusId) { data().statusId = statusId; }
std::string Stream::getStatus_id() const { return data().statusId; }
std::string Stream::getStreamId() const { return data().streamId; }
std::string Stream::getSessionId() const { return data().sessionId; }

std::string Stream::getJson() const {
    Json::Value root(Json::objectValue);
    root["room_sdk_id"] = getRoom_sdk_id();
    root["user_extend"] = getUser_extend();
    root["session_extend"] = getSession_extend();
    // The text goes in as one JSON string, not as a nested object. The session_id beside it is the
    // owner's, not the one parsed from the text, and the status id is left out.
    root["stream_info"] = data().streamInfo;
    root["session_id"] = getSession_id();
    return json::write(root);
}

int Stream::getVideoWidth() const { return data().videoWidth; }
int Stream::getVideoHeight() const { return data().videoHeight; }
int Stream::getStartBitrate() const { return data().startBitrate; }
int Stream::getMaxBitrate() const { return data().maxBitrate; }
int Stream::getAvgBitrate() const { return data().avgBitrate; }
int Stream::getTargetBitrate() const { return data().targetBitrate; }
int Stream::getMinBitrate() const { return data().minBitrate; }
int Stream::getMaxFramerate() const { return data().maxFramerate; }
unsigned int Stream::getVid() const { return data().vid; }
unsigned int Stream::getAid() const { return data().aid; }
int Stream::getVideoType() const { return data().videoType; }
int Stream::getContentType() const { return data().contentType; }
bool Stream::isLive() const { return data().live; }
std::string Stream::getIp() const { return data().ip; }
int Stream::getVideoCodecCode() const { return data().videoCodecCode; }
int Stream::getAudioCodecCode() const { return data().audioCodecCode; }
bool Stream::getVideoHide() const { return data().videoHide; }
std::string Stream::getServerGroup() const { return data().serverGroup; }

// Compares the derived stream id alone: two streams that have read no info both have an empty id
// and are equal, whoever owns them.
bool Stream::operator==(const Stream& other) const { return data().streamId == other.data().streamId; }
bool Stream::operator!=(const Stream& other) const { return !(*this == other); }

}  // namespace zuva
