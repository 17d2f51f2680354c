#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// What the client and its recorder program ZuVa_Recorder both speak: the names of their local
// channels, the frame around each JSON message, the packets of the shared-memory audio channel,
// the commands and replies, and the environment the client starts the recorder with. Qt Core only,
// so the recorder links it without the client.
namespace recorder {

// ---- environment of the recorder program -------------------------------------------------------

// The channel base N (see channelBase) the recorder listens and replies under.
constexpr const char kChannelEnv[] = "ZUVA_RECORDER_CHANNEL";
// Period in ms of the {"action":"alive"} replies while a job runs (10000 when unset).
constexpr const char kAliveEnv[] = "ZUVA_RECORDER_ALIVE_MS";
constexpr int kDefaultAliveMs = 10000;

// Test controls: faults a working recorder never shows on cue. Tests only.
// "error" (a start is answered with an error, msg "test error"), "none" (no replies), "delay:<ms>".
constexpr const char kTestReplyEnv[] = "ZUVA_RECORDER_TEST_REPLY";
constexpr const char kTestNoHeartbeatEnv[] = "ZUVA_RECORDER_TEST_NO_HEARTBEAT";
// Exit with this code right after the first "success" reply.
constexpr const char kTestExitEnv[] = "ZUVA_RECORDER_TEST_EXIT";
// Answer success but write no file.
constexpr const char kTestNoFileEnv[] = "ZUVA_RECORDER_TEST_NO_FILE";
// Never listen on the command channel.
constexpr const char kTestNoListenEnv[] = "ZUVA_RECORDER_TEST_NO_LISTEN";
// A file that gets one compact JSON line per packet taken from the shared-memory channel
// (see journalLine).
constexpr const char kTestJournalEnv[] = "ZUVA_RECORDER_TEST_JOURNAL";

// ---- channel names -----------------------------------------------------------------------------

// N: the MD5 digest of the folder's path (UTF-8) in 32 lower-case hex digits. The client hashes its
// profile folder, so two clients (or two installations) never talk to each other's recorder.
QString channelBase(const QString& folder);
// The client listens here for replies.
QString replyChannelName(const QString& base);
// The recorder listens here for commands.
QString commandChannelName(const QString& base);

// ---- frames: a 4-byte big-endian length, then the payload ---------------------------------------

// Frames longer than this are refused: a peer that sends one is broken or hostile.
constexpr int kMaxFrame = 1 << 20;

QByteArray frameMessage(const QByteArray& payload);

// Collects the bytes of one connection and hands out whole frames; bytes after a frame are kept for
// the next. Never blocks: feed it what arrived, take what is complete.
class FrameReader {
public:
    void append(const QByteArray& bytes);
    // The next complete payload, if one has arrived.
    std::optional<QByteArray> next();
    // A frame announced a length over kMaxFrame: the connection is unusable, drop it.
    bool failed() const { return m_failed; }
    // The payload of a frame begun but not complete (what a stalled sender managed to send).
    QByteArray partialPayload() const;
    bool hasPartial() const { return !m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};

// ---- shared-memory channel ---------------------------------------------------------------------

constexpr int kSegmentSize = 102400;
// An entry is a 4-byte length and the packet; longer packets do not fit the segment.
constexpr int kMaxPacket = kSegmentSize - 4;
// "zvRecordeShare" + Unix seconds; the client appends its own uniqueness (process id, count).
constexpr const char kShareKeyPrefix[] = "zvRecordeShare";
// The writer may write once it holds this one (created with 1).
QString freeSemaphoreName(const QString& key);
// The reader may read once it holds this one (created with 0).
QString filledSemaphoreName(const QString& key);

// One block of PCM of a source, or one command, as it crosses the shared-memory channel:
// a 32-byte little-endian header (name length, payload bytes per channel, the caller's third value,
// 2, channels, sample rate, 64-bit time stamp in ns), the name and the payload.
struct RecorderPacket {
    QString name;
    int bytesPerChannel = 0;
    int third = 0;
    int channels = 0;
    int sampleRate = 0;
    quint64 timestamp = 0;
    QByteArray payload;

    static constexpr int kHeaderSize = 32;

    // Bytes per channel is the payload size divided by channels (0 with no channels).
    static QByteArray encode(const QString& name, const QByteArray& payload, int sampleRate, int channels, int third,
                             quint64 timestamp);
    // Empty for a packet too short for its header or its name, or with a negative length.
    static std::optional<RecorderPacket> decode(const QByteArray& bytes);
    // The end of a source: empty payload, channels 2, rate 0, third 0, stamp 0.
    static QByteArray endMarker(const QString& source);
    // A command through the channel ("action", "moveMain", "moveDesktop"): rate 16000, channels 1.
    static QByteArray command(const QString& name, const QByteArray& json);

    bool isEndMarker() const { return payload.isEmpty() && sampleRate == 0; }
};

// The journal line of the recorder's test control: {"name","bytesPerChannel","third","channels",
// "rate","stamp","size"}, and "payload" (text) for the command packets.
QByteArray journalLine(const RecorderPacket& packet);

// ---- commands and replies ----------------------------------------------------------------------

// Compact JSON text, as both sides send it.
QByteArray compact(const QJsonObject& object);
// The object of a payload; empty when it is not a JSON object.
QJsonObject parseObject(const QByteArray& payload);

// The values every start command carries.
struct StartSettings {
    QString clientTag = QStringLiteral("[ZvClient]");
    int level = 1;
    int offsetLeft = 0;
    int offsetRight = 0;
    int offsetTop = 0;
    int offsetBottom = 0;
    bool relative = true;
    QString micId;
    bool soft = true;
    // Captured desktop index; none for a window.
    std::optional<int> desktop;
    QString title;
};

// "path" and "logoPath" travel as Base64 of UTF-8 text; "logoPath" is the application folder's
// native form + "/config/ovlogo.png". Without "shareKey": the controller adds it.
QJsonObject recordStartCommand(const StartSettings& settings, const QString& path, const QString& applicationFolder);
QJsonObject streamStartCommand(const StartSettings& settings, const QString& addr, const QString& key, bool auth,
                               const QString& user, const QString& passwd);
// type "recorde" or "stream".
QJsonObject stopCommand(const QString& type);
QJsonObject quitCommand();
QJsonObject micChangeCommand(const QString& device);
QJsonObject soundChangeCommand(const QString& device);
QJsonObject windowChangeCommand(const QString& clientTag);
QJsonObject desktopChangeCommand(int desktop, bool isOffset);
QJsonObject gameChangeCommand(const QString& title);
QJsonObject removeAudioCommand(const QString& source);
// The payload of a "moveMain" / "moveDesktop" packet.
QJsonObject moveCommand(int left, int right, int top, int bottom, bool relative);

// Decoded Base64 text of a command's "path" / "logoPath".
QString decodedPath(const QJsonObject& command, const char* key);

QJsonObject successReply(const QString& type);
QJsonObject errorReply(const QString& type, const QString& message);
QJsonObject aliveReply();

// The acknowledgement the client writes after each reply frame (three bytes, no frame).
constexpr const char kAck[] = "ack";

}  // namespace recorder
