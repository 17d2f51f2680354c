/*
 * Gives both ends of the recorder link their channel names, byte formats and JSON bodies. A
 * command or reply is built as a JSON object, turned to text by compact() and wrapped by
 * frameMessage(); the receiver feeds raw bytes to FrameReader and passes complete payloads to
 * parseObject(). Audio blocks and the in-band commands go through RecorderPacket instead, whose
 * encode() and decode() must agree on the same header offsets. Frame lengths are big-endian,
 * packet fields little-endian. Apart from FrameReader, which keeps a connection's unread bytes,
 * nothing here holds state.
 */
#include "recorderlink/recorderprotocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QtEndian>

namespace recorder {

namespace {

void putInt32(char* at, qint32 value) { qToLittleEndian<qint32>(value, at); }
qint32 int32At(const char* at) { return qFromLittleEndian<qint32>(at); }

}  // namespace

// The path is hashed exactly as spelled: "/a/b" and "/a/b/" give different bases.
QString channelBase(const QString& folder) {
    return QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString replyChannelName(const QString& base) { return base + QStringLiteral("recordemain"); }

QString commandChannelName(const QString& base) { return base + QStringLiteral("recorde"); }

// A 300-byte payload gets the prefix 00 00 01 2C. The length counts the payload only, not its own
// four bytes.
QByteArray frameMessage(const QByteArray& payload) {
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    return frame + payload;
}

void FrameReader::append(const QByteArray& bytes) {
    // After a refused length no frame boundary can be found again, so later bytes are discarded
    // and the buffer stays empty.
    if (!m_failed) m_buffer += bytes;
}

std::optional<QByteArray> FrameReader::next() {
    if (m_failed || m_buffer.size() < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Compared while still unsigned: FF FF FF FF would become -1 as an int and slip under the
    // limit. A length of exactly kMaxFrame passes.
    if (length > static_cast<quint32>(kMaxFrame)) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // Nothing is consumed yet, so the next call reads the same length again. With 10 bytes
    // buffered and a length of 8, only 6 payload bytes are there and the frame waits.
    if (m_buffer.size() - 4 < static_cast<int>(length)) return std::nullopt;
    QByteArray payload = m_buffer.mid(4, static_cast<int>(length));
    // With 12 bytes buffered and a length of 5, 9 go and 3 stay as the start of the next frame. A
    // zero length yields an empty payload, which is not the same as nullopt.
    m_buffer.remove(0, 4 + static_cast<int>(length));
    return payload;
}

// Meaningful once next() has returned nullopt; before that the buffer may still hold whole frames,
// which would be included.
QByteArray FrameReader::partialPayload() const { return m_buffer.size() > 4 ? m_buffer.mid(4) : QByteArray(); }

QString freeSemaphoreName(const QString& key) { return QStringLiteral("zvlockSrc") + key; }

QString filledSemaphoreName(const QString& key) { return QStringLiteral("zvlockDst") + key; }

QByteArray RecorderPacket::encode(const QString& name, const QByteArray& payload, int sampleRate, int channels,
                                  int third, quint64 timestamp) {
    const QByteArray nameBytes = name.toUtf8();
    QByteArray packet(kHeaderSize, '\0');
    char* header = packet.data();
    putInt32(header, nameBytes.size());
    // Integer division: 3840 bytes in 2 channels give 1920, and a remainder is dropped from this
    // field though the payload is still sent whole.
    putInt32(header + 4, channels > 0 ? payload.size() / channels : 0);
    putInt32(header + 8, third);
    // decode() skips this word.
    putInt32(header + 12, 2);
    putInt32(header + 16, channels);
    putInt32(header + 20, sampleRate);
    // Eight bytes, offsets 24 to 31, which fill the header up to kHeaderSize.
    qToLittleEndian<quint64>(timestamp, header + 24);
    packet += nameBytes;
    packet += payload;
    return packet;
}

std::optional<RecorderPacket> RecorderPacket::decode(const QByteArray& bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    const char* header = bytes.constData();
    const qint32 nameLength = int32At(header);
    // The name must fit in what follows the header: a 40-byte packet leaves 8, so a name length of
    // 9 is refused. Subtracting from the size avoids the overflow that adding to a huge nameLength
    // could cause.
    if (nameLength < 0 || nameLength > bytes.size() - kHeaderSize) return std::nullopt;
    RecorderPacket packet;
    // The numeric fields are passed on as received; only the name length is checked against the
    // packet's size.
    packet.bytesPerChannel = int32At(header + 4);
    packet.third = int32At(header + 8);
    packet.channels = int32At(header + 16);
    packet.sampleRate = int32At(header + 20);
    packet.timestamp = qFromLittleEndian<quint64>(header + 24);
    packet.name = QString::fromUtf8(header + kHeaderSize, nameLength);
    // The payload is all that remains after the name, whatever bytesPerChannel and channels say.
    packet.payload = bytes.mid(kHeaderSize + nameLength);
    return packet;
}

QByteArray RecorderPacket::endMarker(const QString& source) { return encode(source, QByteArray(), 0, 2, 0, 0); }

QByteArray RecorderPacket::command(const QString& name, const QByteArray& json) {
    // The non-zero rate keeps a command with empty JSON from counting as an end marker. With one
    // channel, bytesPerChannel equals the JSON's size.
    return encode(name, json, 16000, 1, 0, 0);
}

QByteArray journalLine(const RecorderPacket& packet) {
    // The stamp is written as text because a JSON number is commonly read as a double, which is
    // exact only up to 2^53; nanosecond stamps can exceed that.
    QJsonObject line{{"name", packet.name},          {"bytesPerChannel", packet.bytesPerChannel},
                     {"third", packet.third},        {"channels", packet.channels},
                     {"rate", packet.sampleRate},    {"stamp", QString::number(packet.timestamp)},
                     {"size", packet.payload.size()}};
    const bool isCommand = packet.name == QLatin1String("action") || packet.name == QLatin1String("moveMain") ||
                           packet.name == QLatin1String("moveDesktop");
    if (isCommand) line.insert("payload", QString::fromUtf8(packet.payload));
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one
    // in the entry.
    return compact(line) + '\n';
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Malformed text, an array and a literal {} all come back as the same empty object.
QJsonObject parseObject(const QByteArray& payload) {
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    return document.isObject() ? document.object() : QJsonObject();
}

namespace {

QString base64Text(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

QJsonObject startCommand(const StartSettings& settings, const QString& type) {
    QJsonObject command{{"id", settings.clientTag},
                        {"height", 720},
                        {"title", settings.title},
                        {"width", 1280},
                        {"type", type},
                        {"level", settings.level},
                        {"action", "start"},
                        {"offsetLeft", settings.offsetLeft},
                        {"offsetRight", settings.offsetRight},
                        {"offsetTop", settings.offsetTop},
                        {"offsetBottom", settings.offsetBottom},
                        {"relative", settings.relative},
                        {"micId", settings.micId},
                        {"soft", settings.soft}};
    // For a window the key is left out altogether, not sent as null or -1.
    if (settings.desktop) command.insert("desktop", *settings.desktop);
    return command;
}

}  // namespace

QJsonObject recordStartCommand(const StartSettings& settings, const QString& path, const QString& applicationFolder) {
    QJsonObject command = startCommand(settings, QStringLiteral("recorde"));
    command.insert("path", base64Text(path));
    // Only the folder is converted, so on Windows the result mixes separators, as in
    // C:\app/config/ovlogo.png.
    command.insert("logoPath", base64Text(QDir::toNativeSeparators(applicationFolder) + "/config/ovlogo.png"));
    return command;
}

QJsonObject streamStartCommand(const StartSettings& settings, const QString& addr, const QString& key, bool auth,
                               const QString& user, const QString& passwd) {
    QJsonObject command = startCommand(settings, QStringLiteral("stream"));
    command.insert("addr", addr);
    command.insert("key", key);
    command.insert("auth", auth);
    command.insert("user", user);
    command.insert("passwd", passwd);
    return command;
}

QJsonObject stopCommand(const QString& type) { return {{"type", type}, {"action", "stop"}}; }

QJsonObject quitCommand() { return {{"type", "recorde"}, {"action", "quit"}}; }

// Shares its action with soundChangeCommand(); the key present, "mic" or "sound", tells which
// device changed.
QJsonObject micChangeCommand(const QString& device) { return {{"mic", device}, {"action", "changedDevice"}}; }

QJsonObject soundChangeCommand(const QString& device) { return {{"sound", device}, {"action", "changedDevice"}}; }

// The window, desktop and game changes all use the action "changed" and differ only in their other
// keys.
QJsonObject windowChangeCommand(const QString& clientTag) { return {{"id", clientTag}, {"action", "changed"}}; }

QJsonObject desktopChangeCommand(int desktop, bool isOffset) {
    return {{"desktop", desktop}, {"isOffset", isOffset}, {"action", "changed"}};
}

QJsonObject gameChangeCommand(const QString& title) {
    return {{"game", true}, {"title", title}, {"action", "changed"}};
}

QJsonObject removeAudioCommand(const QString& source) { return {{"action", "rmAudio"}, {"key", source}}; }

// Carries no "action": the name of the packet around it says what is moved.
QJsonObject moveCommand(int left, int right, int top, int bottom, bool relative) {
    return {{"left", left}, {"right", right}, {"top", top}, {"bottom", bottom}, {"relative", relative}};
}

// A missing or non-string value gives an empty string.
QString decodedPath(const QJsonObject& command, const char* key) {
    return QString::fromUtf8(QByteArray::fromBase64(command.value(QLatin1String(key)).toString().toLatin1()));
}

QJsonObject successReply(const QString& type) { return {{"action", "success"}, {"type", type}}; }

QJsonObject errorReply(const QString& type, const QString& message) {
    return {{"action", "error"}, {"type", type}, {"msg", message}};
}

QJsonObject aliveReply() { return {{"action", "alive"}}; }

}  // namespace recorder
