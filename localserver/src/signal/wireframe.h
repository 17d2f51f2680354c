#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {
namespace localserver {
namespace wire {

// The signalling frame as this server writes and reads it: one type byte, the body length as four
// bytes with the least significant first, then the JSON body; 100000 bytes in all at most. It is
// written here on its own rather than taken from the client library, so that a framing mistake
// made alike at both ends cannot pass the tests that use this server as the client's peer.
constexpr int kHeaderSize = 5;
constexpr int kMaxFrameSize = 100000;
constexpr int kMaxBodySize = kMaxFrameSize - kHeaderSize;

// Packet types from the client.
constexpr char kSubscribe = 'Q';
constexpr char kBroadcastRpc = 'S';
constexpr char kUnicastRpc = 'T';
constexpr char kBroadcastPkg = 'U';
constexpr char kUnicastPkg = 'V';
constexpr char kPing = static_cast<char>(0xFC);
// Packet types to the client.
constexpr char kPong = static_cast<char>(0xFD);
constexpr char kSession = 'R';
constexpr char kIndex = '`';
constexpr char kUserIn = 'a';
constexpr char kSessionOff = 'b';
constexpr char kUserCount = 'c';
constexpr char kUserUpdate = 'd';
constexpr char kUserOut = 'e';
constexpr char kChat = 'f';
constexpr char kUserDisconnect = 'g';
constexpr char kRpc = 'h';
constexpr char kStatusAdd = 'i';
constexpr char kStatusDelete = 'p';
constexpr char kStatusUpdate = 'q';
constexpr char kPkg = 'r';

// The whole frame of a packet.
std::vector<char> frame(char type, const std::string& body);
// The body length announced by the header of the frame that starts at `frame` (kHeaderSize bytes
// readable); negative when the header says so.
int32_t bodyLength(const char* frame);

}  // namespace wire
}  // namespace localserver
}  // namespace orvane
