#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace zuva {
namespace json {

// The one place the library parses and writes JSON.
// Parsing never throws; a failure leaves `out` null and returns false.
bool parse(const std::string& text, Json::Value& out);
// The same with the reader's strict mode: the root must be an object or array, no comments,
// no trailing text, no duplicate keys.
bool parseStrict(const std::string& text, Json::Value& out);

// Compact output: no spaces, no line feed at the end; object members in ascending name order.
// Always valid JSON: bytes of strings and names that are not UTF-8 go out as U+FFFD.
std::string write(const Json::Value& value);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isUtf8(const std::string& text);
// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string toUtf8(const std::string& text);

// Lenient readers: a member takes its value only when its JSON type fits, else the default.
// Integers accept whole-valued reals (8080.0) but never strings ("8080").
std::string getString(const Json::Value& obj, const char* key, const std::string& def = std::string());
int getInt(const Json::Value& obj, const char* key, int def = 0);
int64_t getInt64(const Json::Value& obj, const char* key, int64_t def = 0);
double getDouble(const Json::Value& obj, const char* key, double def = 0.0);
bool getBool(const Json::Value& obj, const char* key, bool def = false);
// The member if it is an object / array, else a null value.
const Json::Value& getObject(const Json::Value& obj, const char* key);
const Json::Value& getArray(const Json::Value& obj, const char* key);

// Parses text whose root must be an object; any other root counts as a failure (out left null).
bool parseObject(const std::string& text, Json::Value& out);
// The object text holds, or a null value when it holds none (which the readers read as defaults).
Json::Value objectOf(const std::string& text);

// Presence-aware readers: true and `out` set only when the member exists with a fitting type
// (same type rules as the get... readers above); otherwise `out` is left untouched.
bool tryGetString(const Json::Value& obj, const char* key, std::string& out);
bool tryGetInt(const Json::Value& obj, const char* key, int& out);
bool tryGetInt64(const Json::Value& obj, const char* key, int64_t& out);
bool tryGetUInt32(const Json::Value& obj, const char* key, uint32_t& out);

// Scalar text: a string as it is, a number or boolean in its JSON text form (8080, true),
// null as the empty text. Arrays and objects have no scalar text (false, `out` untouched).
bool scalarText(const Json::Value& value, std::string& out);

}  // namespace json
}  // namespace zuva
