/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters. Both
 * directions build a local result and move it to *out only on success, so a refused input changes
 * nothing and in and out may be the same string.
 */
#include "Sdk/v3/entity/api/base64.h"

namespace zuva {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool Base64Encode(const std::string& in, std::string* out) {
    if (!out) return false;
    std::string result;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    result.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned n = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        result += kAlphabet[(n >> 18) & 63];
        result += kAlphabet[(n >> 12) & 63];
        result += kAlphabet[(n >> 6) & 63];
        result += kAlphabet[n & 63];
    }
    size_t rest = in.size() - i;
    if (rest > 0) {
        // One or two bytes are left, placed at the top of the 24 bits with zeros below. The single
        // byte "M" (0x4D) gives sextets 19 and 16, hence "TQ==".
        unsigned n = static_cast<unsigned char>(in[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(in[i + 1]) << 8;
        result += kAlphabet[(n >> 18) & 63];
        result += kAlphabet[(n >> 12) & 63];
        result += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        result += '=';
    }
    *out = std::move(result);
    return true;
}

bool Base64Decode(const std::string& in, std::string* out) {
    if (!out || in.size() % 4 != 0) return false;
    std::string result;
    result.reserve(in.size() / 4 * 3);
    for (size_t i = 0; i < in.size(); i += 4) {
        bool last = i + 4 == in.size();
        int padding = 0;
        // Only the last group may be padded. An "=" anywhere else reaches sextet(), which returns
        // -1, and the whole input is refused.
        if (last && in[i + 3] == '=') padding = in[i + 2] == '=' ? 2 : 1;
        unsigned n = 0;
        for (int k = 0; k < 4; ++k) {
            int value = 0;
            if (k < 4 - padding) {
                value = sextet(in[i + k]);
                if (value < 0) return false;
            }
            // Padding places shift in zeros, so n has 24 bits in every group: "TQ==" gives
            // 0x4D0000 and one byte, while "TR==" gives 0x4D1000 and is refused below.
            n = (n << 6) | static_cast<unsigned>(value);
        }
        // Padding bits must be zero, as the encoder writes them.
        if ((padding == 1 && (n & 0xFF)) || (padding == 2 && (n & 0xFFFF))) return false;
        result += static_cast<char>((n >> 16) & 0xFF);
        if (padding < 2) result += static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1) result += static_cast<char>(n & 0xFF);
    }
    *out = std::move(result);
    return true;
}

}  // namespace zuva
