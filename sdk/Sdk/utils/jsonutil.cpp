/*
 * Wraps jsoncpp so that malformed text or an unexpected type gives false, a default or a shared
 * null value. Parsing runs a per-thread reader through parseWith; writing scans the value for bad
 * UTF-8 and makes a repaired copy only when the scan fails. The getters find their value through
 * member and do not convert between strings, numbers and booleans. getInt and getInt64 build on
 * their tryGet forms, which leave the output as it was on failure.
 */
#include "Sdk/utils/jsonutil.h"

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace zuva {
namespace json {

namespace {

// One lasting null lets getObject and getArray return a reference even when they find nothing.
const Json::Value& nullValue() {
    static const Json::Value value;
    return value;
}

// The type test comes first because jsoncpp's find is not meant for arrays or scalars; a
// non-object simply counts as lacking the key.
const Json::Value* member(const Json::Value& obj, const char* key) {
    if (!obj.isObject()) return nullptr;
    return obj.find(key, key + std::char_traits<char>::length(key));
}

// Accepts a number by value and not by how it was written: 3.0 passes as 3, while 3.5 fails the
// floor test. The comparison is done in double, which is exact for the 32-bit ranges.
bool wholeNumber(const Json::Value& v, double lo, double hi, double& out) {
    if (!v.isNumeric() || v.isBool()) return false;
    if (v.isInt64()) {
        out = static_cast<double>(v.asInt64());
    } else if (v.isUInt64()) {
        out = static_cast<double>(v.asUInt64());
    } else {
        out = v.asDouble();
        if (!std::isfinite(out) || std::floor(out) != out) return false;
    }
    return out >= lo && out <= hi;
}

std::unique_ptr<Json::CharReader> makeReader(bool strict) {
    Json::CharReaderBuilder builder;
    // strictMode writes its own values into the same settings, the nesting limit among them, so it
    // has to run before the two lines below.
    if (strict) Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["collectComments"] = false;
    builder["stackLimit"] = 256;  // deeply nested input is refused rather than overflowing the stack
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

std::unique_ptr<Json::StreamWriter> makeCompactWriter() {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the byte there starts none.
size_t utf8SequenceAt(const std::string& text, size_t i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        // Covers stray continuation bytes (80 to BF), C0 and C1, which could only start overlong
        // forms, and F5 upwards.
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this test also keeps the reads below
    // inside the string.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

bool allUtf8(const Json::Value& value) {
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        // Taking both ends instead of a C string means that bytes after an embedded zero are
        // checked too.
        value.getString(&begin, &end);
        return isUtf8(std::string(begin, end));
    }
    if (value.isArray()) {
        for (const Json::Value& item : value) {
            if (!allUtf8(item)) return false;
        }
        return true;
    }
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!isUtf8(it.name()) || !allUtf8(*it)) return false;
        }
    }
    return true;
}

Json::Value repairedUtf8(const Json::Value& value) {
    if (value.isString()) return Json::Value(toUtf8(value.asString()));
    if (value.isArray()) {
        Json::Value out(Json::arrayValue);
        for (const Json::Value& item : value) out.append(repairedUtf8(item));
        return out;
    }
    if (value.isObject()) {
        Json::Value out(Json::objectValue);
        // Two different keys can become equal once repaired, for instance the single bytes FE and
        // FF; the one visited later then replaces the other.
        for (auto it = value.begin(); it != value.end(); ++it) out[toUtf8(it.name())] = repairedUtf8(*it);
        return out;
    }
    return value;
}

bool parseWith(Json::CharReader& reader, const std::string& text, Json::Value& out) {
    // Cleared first and again on each failure, so the caller never sees an old value or a
    // half-parsed one.
    out = Json::Value();
    std::string errors;
    // jsoncpp reports nesting beyond stackLimit by throwing and not through the return value, so
    // both ways of failing end in false.
    try {
        if (!reader.parse(text.data(), text.data() + text.size(), &out, &errors)) {
            out = Json::Value();
            return false;
        }
    } catch (const std::exception&) {
        out = Json::Value();
        return false;
    }
    return true;
}

}  // namespace

// Building a reader costs about as much as parsing a push; each thread keeps one of each kind.
bool parse(const std::string& text, Json::Value& out) {
    thread_local const std::unique_ptr<Json::CharReader> reader = makeReader(false);
    return parseWith(*reader, text, out);
}

// The strict reader refuses things that parse lets pass, such as comments and extra text after the
// value.
bool parseStrict(const std::string& text, Json::Value& out) {
    thread_local const std::unique_ptr<Json::CharReader> reader = makeReader(true);
    return parseWith(*reader, text, out);
}

// Like the readers, each thread keeps one writer and its stream: building them costs more than
// writing a push.
// The writer copies string bytes as they are, so text that is not UTF-8 (a row stored long ago, a
// peer's bytes) is repaired first; well-formed values, the usual case, are only scanned.
std::string write(const Json::Value& value) {
    thread_local const std::unique_ptr<Json::StreamWriter> writer = makeCompactWriter();
    thread_local std::ostringstream out;
    // The stream is reused, so the previous text has to go; clear() resets error flags, which
    // would otherwise make every later write on this thread produce nothing.
    out.str(std::string());
    out.clear();
    if (allUtf8(value)) {
        writer->write(value, &out);
    } else {
        writer->write(repairedUtf8(value), &out);
    }
    return out.str();
}

bool isUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string toUtf8(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceAt(text, i);
        if (length == 0) {
            out += kReplacement;
            // Moves on by one byte only, so a valid character right after a bad byte is kept. "a"
            // followed by E2 82 gives "a" and two replacement characters, 7 bytes from 3.
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string getString(const Json::Value& obj, const char* key, const std::string& def) {
    const Json::Value* v = member(obj, key);
    return v && v->isString() ? v->asString() : def;
}

int getInt(const Json::Value& obj, const char* key, int def) {
    // The result of tryGetInt can be ignored: on failure value still holds def.
    int value = def;
    tryGetInt(obj, key, value);
    return value;
}

int64_t getInt64(const Json::Value& obj, const char* key, int64_t def) {
    int64_t value = def;
    tryGetInt64(obj, key, value);
    return value;
}

double getDouble(const Json::Value& obj, const char* key, double def) {
    const Json::Value* v = member(obj, key);
    return v && v->isNumeric() && !v->isBool() ? v->asDouble() : def;
}

bool getBool(const Json::Value& obj, const char* key, bool def) {
    // Only true and false count; a 0 or 1 gives def.
    const Json::Value* v = member(obj, key);
    return v && v->isBool() ? v->asBool() : def;
}

// The reference points into obj, so it must not be used after obj is changed or destroyed.
const Json::Value& getObject(const Json::Value& obj, const char* key) {
    const Json::Value* v = member(obj, key);
    return v && v->isObject() ? *v : nullValue();
}

const Json::Value& getArray(const Json::Value& obj, const char* key) {
    const Json::Value* v = member(obj, key);
    return v && v->isArray() ? *v : nullValue();
}

bool parseObject(const std::string& text, Json::Value& out) {
    if (parse(text, out) && out.isObject()) return true;
    // Valid JSON that is not an object, such as "[1]", has been parsed into out by now and is
    // cleared again.
    out = Json::Value();
    return false;
}

// Gives null when the text is no object; the getters accept that and return their defaults, so
// callers may read from it directly.
Json::Value objectOf(const std::string& text) {
    Json::Value object;
    parseObject(text, object);
    return object;
}

bool tryGetString(const Json::Value& obj, const char* key, std::string& out) {
    const Json::Value* v = member(obj, key);
    if (!v || !v->isString()) return false;
    out = v->asString();
    return true;
}

bool tryGetInt(const Json::Value& obj, const char* key, int& out) {
    const Json::Value* v = member(obj, key);
    double d = 0;
    // 2147483647 is accepted and 2147483648 refused, so the cast below cannot overflow.
    if (!v || !wholeNumber(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), d)) return false;
    out = static_cast<int>(d);
    return true;
}

bool tryGetInt64(const Json::Value& obj, const char* key, int64_t& out) {
    const Json::Value* v = member(obj, key);
    if (!v) return false;
    // Read directly instead of through wholeNumber, because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (v->isInt64() && v->isIntegral()) {
        out = v->asInt64();
        return true;
    }
    double d = 0;
    if (v->isIntegral() || !wholeNumber(*v, -9.2e18, 9.2e18, d)) return false;  // integral here: above int64
    out = static_cast<int64_t>(d);
    return true;
}

bool tryGetUInt32(const Json::Value& obj, const char* key, uint32_t& out) {
    const Json::Value* v = member(obj, key);
    double d = 0;
    // Refuses -1 and 4294967296 instead of letting them wrap round.
    if (!v || !wholeNumber(*v, 0, std::numeric_limits<uint32_t>::max(), d)) return false;
    out = static_cast<uint32_t>(d);
    return true;
}

// Null gives an empty text, true gives "true" and 12 gives "12"; strings come out without quotes.
// For an array or object the result is false and out is unchanged.
bool scalarText(const Json::Value& value, std::string& out) {
    if (value.isNull()) {
        out.clear();
    } else if (value.isString()) {
        out = value.asString();
    } else if (value.isBool() || value.isNumeric()) {
        out = write(value);
    } else {
        return false;
    }
    return true;
}

}  // namespace json
}  // namespace zuva
