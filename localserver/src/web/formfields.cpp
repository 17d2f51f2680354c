/*
 * Splits a query or form body into decoded fields, answers lookups on them and computes the
 * request signature. parse fills the shared field list, which the lookups, signature and toJson
 * then read, so it has to succeed first; a failed parse leaves the list empty. take removes its
 * field, so what is taken before signature or toJson no longer counts in them. encodeFormValue and
 * decodeFormValue are the two directions of one encoding, and signature encodes the decoded values
 * again in place of using the text as sent.
 */
#include "formfields.h"

#include <algorithm>
#include <unordered_set>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/redact.h"
#include "store/crypto.h"

namespace orvane {
namespace localserver {

namespace {

bool keptAsIs(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
           c == '_';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr const char* kMask = "***";

}  // namespace

std::string encodeFormValue(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Three characters per byte is the worst case, when each one is escaped.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out.push_back('+');
        } else if (keptAsIs(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0f]);
        }
    }
    return out;
}

bool decodeFormValue(const std::string& encoded, std::string& bytes) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must be there: "%4" has size 2 and 0 + 2 >= 2 refuses it, while "%41"
            // passes and gives "A".
            if (i + 2 >= encoded.size()) return false;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) return false;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    // Set only after the whole text has decoded, so a failed call leaves the caller's string as it
    // was.
    bytes = out;
    return true;
}

bool FormFields::parse(const std::string& text, std::string& error) {
    fields_.clear();
    std::unordered_set<std::string> seen;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        start = end + 1;
        // Stray separators are skipped: "a=1&&b=2" gives two fields, and empty text gives none and
        // still succeeds.
        if (pair.empty()) {
            if (end == text.size()) break;
            continue;
        }
        const size_t equals = pair.find('=');
        Field field;
        // Splits at the first "=": "a=b=c" is key "a" with value "b=c", and a pair without "=" is
        // a key with an empty value.
        std::string rawKey = pair.substr(0, equals);
        field.sentValue = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        if (!decodeFormValue(rawKey, field.key) || !decodeFormValue(field.sentValue, field.value)) {
            error = "broken escape in \"" + rawKey + "\"";
            fields_.clear();
            return false;
        }
        // Text goes into rows and replies as it is, so it must be UTF-8 already.
        if (!zuva::json::isUtf8(field.key) || !zuva::json::isUtf8(field.value)) {
            error = "\"" + zuva::json::toUtf8(field.key) + "\" is not UTF-8 text";
            fields_.clear();
            return false;
        }
        // Compares decoded keys, so "a" and "%61" count as the same one.
        if (!seen.insert(field.key).second) {
            error = "\"" + field.key + "\" is given twice";
            fields_.clear();
            return false;
        }
        fields_.push_back(field);
        if (end == text.size()) break;
    }
    return true;
}

bool FormFields::has(const std::string& key) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const Field& field) { return field.key == key; });
}

std::string FormFields::get(const std::string& key, const std::string& fallback) const {
    for (const Field& field : fields_) {
        if (field.key == key) return field.value;
    }
    return fallback;
}

std::string FormFields::take(const std::string& key) {
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (it->key == key) {
            const std::string value = it->value;
            fields_.erase(it);
            return value;
        }
    }
    return std::string();
}

std::string FormFields::signature(const std::string& salt) const {
    std::vector<const Field*> sorted;
    for (const Field& field : fields_) sorted.push_back(&field);
    // Keys are unique after parse, so the order is fully determined. Fields b=2 and a=x y give the
    // source "x+y2", keys left out.
    std::sort(sorted.begin(), sorted.end(), [](const Field* a, const Field* b) { return a->key < b->key; });
    std::string source;
    // Over the protocol's encoding of each decoded value, not the bytes on the wire: HTTP stacks
    // send unreserved characters such as "~" unescaped, which the signer encoded ("%7E").
    for (const Field* field : sorted) source += encodeFormValue(field->value);
    return crypto::md5Hex(source + salt);
}

Json::Value FormFields::toJson(bool maskSecrets) const {
    Json::Value object(Json::objectValue);
    for (const Field& field : fields_) {
        // An empty secret stays empty, so a reader of the JSON can tell a blank value from a
        // masked one.
        object[field.key] = maskSecrets && zuva::isSecretKey(field.key) && !field.value.empty() ? kMask : field.value;
    }
    return object;
}

}  // namespace localserver
}  // namespace orvane
