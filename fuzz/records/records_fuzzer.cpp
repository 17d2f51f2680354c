// Every reader of a message the library receives: the records of the pushes and replies, the join
// reply, the member and stream profile setters, the reply code reader, the packet reader and the
// Base64 helpers. Input: one byte that picks the reader, then its text (for the stream record,
// three texts separated by NUL bytes). Each reader must take any text without failing, and what
// it turns the text into must agree with what it read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../common/fuzz_check.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/v3/entity/api/base64.h"
#include "Sdk/v3/entity/api/basewirtebean.h"
#include "Sdk/v3/entity/api/chatreceivebean.h"
#include "Sdk/v3/entity/api/numbean.h"
#include "Sdk/v3/entity/api/pkgreceivebean.h"
#include "Sdk/v3/entity/api/rpcreceivebean.h"
#include "Sdk/v3/entity/api/serverselectresbean.h"
#include "Sdk/v3/entity/api/sessionbean.h"
#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/statusdeletebean.h"
#include "Sdk/v3/entity/api/statusupdatebean.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/entity/api/subscribebean.h"
#include "Sdk/v3/entity/api/useraddresbean.h"
#include "Sdk/v3/entity/api/userdisconnectbean.h"
#include "Sdk/v3/entity/api/userinbean.h"
#include "Sdk/v3/entity/api/useroutbean.h"
#include "Sdk/v3/entity/api/userupdatebean.h"
#include "Sdk/v3/entity/chat.h"
#include "Sdk/v3/entity/pkg.h"
#include "Sdk/v3/entity/rpc.h"
#include "Sdk/v3/entity/status.h"
#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/entity/user.h"

namespace {

using namespace zuva;

// Texts the library writes must read back as JSON objects.
Json::Value readBack(const std::string& text) {
    Json::Value root;
    FUZZ_CHECK(json::parseObject(text, root));
    return root;
}

// Returns exactly the requested number of pieces, so callers can index them without checking. Only
// the first parts - 1 NULs cut; the last piece keeps the rest, further NULs included. With three
// parts, "a\0b\0c\0d" gives "a", "b" and "c\0d", while plain "a" gives "a" and two empty strings.
std::vector<std::string> splitOnNul(const std::string& text, size_t parts) {
    std::vector<std::string> out;
    size_t from = 0;
    while (out.size() + 1 < parts) {
        const size_t nul = text.find('\0', from);
        if (nul == std::string::npos) {
            break;
        }
        out.push_back(text.substr(from, nul - from));
        from = nul + 1;
    }
    out.push_back(text.substr(from));
    out.resize(parts);
    return out;
}

// A text as the library's JSON writer sends it: bytes that are not UTF-8 go out as U+FFFD.
std::string written(const std::string& text) { return json::toUtf8(text); }

// The member as the library wrote it keeps the fields the record read.
void checkUserText(const User& user) {
    // Comparisons go through written() because the JSON holds the converted text: a field with a
    // byte that is not UTF-8 would differ from its own raw form even when the writer is right.
    const Json::Value root = readBack(user.getJson());
    FUZZ_CHECK(json::getString(root, "session_id") == written(user.getSession_id()));
    FUZZ_CHECK(json::getString(root, "room_sdk_id") == written(user.getRoom_sdk_id()));
    FUZZ_CHECK(json::getString(root, "session_extend") == written(user.getSession_extend()));
    // The profile is built for a member without an id too, but it has to parse as a JSON object
    // only when there is an id.
    const std::string profile = user.getUserExtendJson();
    if (!user.userId().empty()) {
        readBack(profile);
    }
}

// Follows one profile text through set, get, JSON, a second set and a copy. The branch on the user
// id decides which promise holds: the text comes back byte for byte, or it comes back as JSON
// carrying the same id.
void readUser(const std::string& text) {
    User user;
    user.setUser_extend(text);
    // Without a user id the text is kept as given; with one, the fields rebuild it.
    if (user.userId().empty()) {
        FUZZ_CHECK(user.getUser_extend() == text);
    } else {
        FUZZ_CHECK(json::getString(readBack(user.getUser_extend()), "user_id") == written(user.userId()));
    }
    checkUserText(user);
    // A profile rebuilt from the fields reads back to the same fields.
    if (!user.userId().empty()) {
        // The second member is filled from text that has already been through the JSON writer, so
        // its strings must equal the written() form of the first member's, not the raw one. The
        // role is compared directly.
        User again;
        again.setUser_extend(user.getUserExtendJson());
        FUZZ_CHECK(again.userId() == written(user.userId()));
        FUZZ_CHECK(again.role() == user.role());
        FUZZ_CHECK(again.userNickName() == written(user.userNickName()));
    }
    User copy(user);
    FUZZ_CHECK(copy.getUser_extend() == user.getUser_extend());
}

// The stream info has to survive in two forms: the getter returns the given bytes untouched, even
// if they are not JSON, while the copy inside getJson() is the written() form.
void readStream(const std::string& text) {
    Stream stream;
    stream.setStreamInfo(text);
    FUZZ_CHECK(stream.getStreamInfo() == text);
    const Json::Value root = readBack(stream.getJson());
    FUZZ_CHECK(json::getString(root, "stream_info") == written(text));
    // The results are dropped on purpose: for arbitrary stream info the two calls only have to
    // return. The id is compared further down, between the stream and its copy.
    stream.getStreamId();
    stream.getSessionId();
    Stream copy(stream);
    FUZZ_CHECK(copy == stream);
    FUZZ_CHECK(copy.getStreamId() == stream.getStreamId());
}

// The second and third texts are ids given beside the record. A non-empty third text must end up
// as status_id whatever the record says. The second is required as session_id only when the record
// text is non-empty too: for "\0s1\0st1" the first piece is empty, so only the status id "st1" is
// checked.
void readStreamBean(const std::string& text) {
    const std::vector<std::string> parts = splitOnNul(text, 3);
    const StreamBean bean(parts[0], parts[1], parts[2]);
    if (!parts[2].empty()) {
        FUZZ_CHECK(bean.status_id == parts[2]);
    }
    if (!parts[1].empty() && !parts[0].empty()) {
        FUZZ_CHECK(bean.session_id == parts[1]);
    }
    FUZZ_CHECK(bean.getUserId() == bean.user.userId());
    // Sorting needs a strict order, in which no element comes before itself. readJoinReply relies
    // on the same operator when it checks the order of the streams.
    FUZZ_CHECK(!(bean < bean));
    const Stream stream = bean.toStream();
    FUZZ_CHECK(stream.getSession_id() == bean.session_id);
    FUZZ_CHECK(stream.getStatus_id() == bean.status_id);
    FUZZ_CHECK(stream.getStreamInfo() == bean.stream_info);
    // A stream is also accepted as a member, so the member fields filled from the record must pass
    // the same JSON check.
    checkUserText(stream);
}

void readJoinReply(const std::string& text) {
    UserAddResBean reply(text);
    for (const auto& user : reply.users) {
        checkUserText(user.toUser());
    }
    // Points at the element before the current one, and is null for the first. It stays valid
    // because the loop does not change the list. Equal neighbours pass, since only a stream that
    // sorts before its predecessor breaks the order.
    const StreamBean* previous = nullptr;
    for (const auto& stream : reply.streams) {
        FUZZ_CHECK(previous == nullptr || !(stream < *previous));  // sorted
        previous = &stream;
    }
    for (const auto& snapshot : reply.snapshots) {
        snapshot.second.getMessage();
    }
    // Runs last, when no loop refers to the reply's lists any more. It feeds the same text to an
    // object that is already filled, where the constructor started from an empty one.
    reply.setUsersJson(text);
}

// Goes the other way from most readers here: the input fills the fields of an outgoing message,
// and the JSON made from them is read back.
void readSubscribeFields(const std::string& text) {
    const std::vector<std::string> parts = splitOnNul(text, 6);
    SubscribeBean bean;
    bean.os = parts[0];
    bean.device = parts[1];
    bean.organization_cipher = parts[2];
    bean.use_id = parts[3];
    bean.session_extend = parts[4];
    bean.client_id = parts[5];
    // The text length gives numbers of both signs: 12 bytes make version_code 12 and sdk -12.
    bean.version_code = static_cast<int32_t>(text.size());
    bean.sdk = -static_cast<int32_t>(text.size());
    const Json::Value root = readBack(bean.json());
    FUZZ_CHECK(json::getString(root, "organization_cipher") == written(bean.organization_cipher));
    FUZZ_CHECK(json::getString(root, "session_extend") == written(bean.session_extend));
    FUZZ_CHECK(json::getInt(root, "version_code") == bean.version_code);
    // An empty client_id must leave the key out altogether, not write an empty string. Any input
    // with fewer than five NULs takes that path, because the sixth piece is then padding.
    FUZZ_CHECK(root.isMember("client_id") == !bean.client_id.empty());
}

void readPacket(const std::string& text) {
    const PackageBean packet(text.data(), static_cast<int>(text.size()));
    if (packet.type != 0) {
        // The order of these checks matters. A negative length has to be caught before the cast to
        // size_t turns it into a huge number, and the header must be known to fit before substr,
        // which throws when its start lies past the end. Bytes after the body are allowed.
        FUZZ_CHECK(packet.bodyLength >= 0);
        FUZZ_CHECK(static_cast<size_t>(packet.bodyLength) + zuva::kPackageHeaderSize <= text.size());
        FUZZ_CHECK(packet.body == text.substr(zuva::kPackageHeaderSize, static_cast<size_t>(packet.bodyLength)));
    } else {
        FUZZ_CHECK(packet.body.size() == static_cast<size_t>(packet.bodyLength));
    }
}

// The input is used twice: as raw bytes that must survive encoding and decoding, then as text that
// claims to be Base64 already. If that second decoding fails, the output string must still hold
// what it held before the call.
void readBase64(const std::string& text) {
    std::string encoded;
    FUZZ_CHECK(Base64Encode(text, &encoded));
    std::string decoded;
    FUZZ_CHECK(Base64Decode(encoded, &decoded));
    FUZZ_CHECK(decoded == text);
    std::string out = "unchanged";
    if (!Base64Decode(text, &out)) {
        FUZZ_CHECK(out == "unchanged");
    }
}

// The table is built on the first call and kept for the whole process. An entry's position is its
// selector, so inserting, removing or moving one changes which reader a saved input reaches; even
// appending does, because the table size is the divisor.
const std::vector<std::function<void(const std::string&)>>& readers() {
    static const std::vector<std::function<void(const std::string&)>> all = {
        [](const std::string& t) {
            const SessionBean bean(t);
            const Session session = bean.toSession();
            FUZZ_CHECK(session.getSession_id() == bean.session_id);
            FUZZ_CHECK(session.getSession_token() == bean.session_token);
        },
        [](const std::string& t) {
            const UserInBean bean(t);
            const User user = bean.toUser();
            FUZZ_CHECK(user.getSession_id() == bean.session_id);
            checkUserText(user);
            // The member's own JSON is fed back to the record's reader, so both sides must agree
            // on the key names as well as on the values.
            const UserInBean again(user.getJson());
            FUZZ_CHECK(again.session_id == written(bean.session_id));
            FUZZ_CHECK(again.room_sdk_id == written(bean.room_sdk_id));
            FUZZ_CHECK(again.session_extend == written(bean.session_extend));
        },
        [](const std::string& t) {
            const NumBean bean(t);
            FUZZ_CHECK(bean.toNum().getValue() == bean.value);
        },
        [](const std::string& t) {
            const UserUpdateBean bean(t);
            checkUserText(bean.toUser());
        },
        [](const std::string& t) { UserOutBean bean(t); },
        [](const std::string& t) {
            const ChatReceiveBean bean(t);
            const Chat chat = bean.toChat();
            FUZZ_CHECK(chat.getMessage() == bean.message);
            FUZZ_CHECK(chat.getAdd_time() == bean.add_time);
        },
        [](const std::string& t) { UserDisconnectBean bean(t); },
        [](const std::string& t) {
            const RpcReceiveBean bean(t);
            const Rpc rpc = bean.toRpc();
            FUZZ_CHECK(rpc.getMessage() == bean.message);
            FUZZ_CHECK(rpc.getType() == bean.type);
            FUZZ_CHECK(rpc.getDelay() == bean.delay);
            FUZZ_CHECK(rpc.getSend_type() == bean.send_type);
        },
        [](const std::string& t) { BaseWirteBean bean(t); },
        [](const std::string& t) {
            const ServerSelectResBean bean(t);
            for (const auto& server : bean.server) {
                FUZZ_CHECK(server.size() <= t.size());
            }
        },
        [](const std::string& t) {
            const StatusAddBean bean(t);
            const Status status = bean.toStatus();
            FUZZ_CHECK(status.getStatus_id() == bean.status_id);
            FUZZ_CHECK(status.getStatus_extend() == bean.status_extend);
        },
        [](const std::string& t) {
            const StatusDeleteBean bean(t);
            FUZZ_CHECK(bean.toStatus().getTag() == bean.tag);
        },
        [](const std::string& t) { StatusUpdateBean bean(t); },
        [](const std::string& t) {
            const PkgReceiveBean bean(t);
            const Pkg pkg = bean.toPkg();
            FUZZ_CHECK(pkg.getMessage() == bean.message);
            FUZZ_CHECK(pkg.getType() == bean.type);
        },
        readStreamBean,
        readJoinReply,
        readUser,
        readStream,
        [](const std::string& t) {
            const int code = ResponseUtils::getCode(t);
            const int strictCode = ResponseUtils::getCode(t, true);
            // What strict reading takes, lenient reading takes the same way.
            FUZZ_CHECK(strictCode == ResponseUtils::kNotJson || strictCode == code);
        },
        readPacket,
        readBase64,
        readSubscribeFields,
    };
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const auto& all = readers();
    // Built from pointer and length, so NUL bytes stay in the text for splitOnNul. A one-byte
    // input gives the reader an empty text.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // With the 22 entries above, a first byte of 36 picks index 14, readStreamBean.
    all[data[0] % all.size()](text);
    return 0;
}
