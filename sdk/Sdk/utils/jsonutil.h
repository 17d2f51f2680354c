#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "Sdk/zvexport.h"

namespace zuva {
namespace json {

// The one place the library parses and writes JSON.
// Parsing never throws; a failure leaves `out` null and returns false.
ZV_EXPORT bool parse(const std::string& text, Json::Value& out);
// The same with the reader's strict mode: the root must be an object or array, no comments,
// no trailing text, no duplicate keys.
ZV_EXPORT bool parseStrict(const std::string& text, Json::Value& out);

// Compact output: no spaces, no line feed at the end; object members in ascending name order.
ZV_EXPORT std::string write(const Json::Value& value);

// Lenient readers: a member takes its value only when its JSON type fits, else the default.
// Integers accept whole-valued reals (8080.0) but never strings ("8080").
ZV_EXPORT std::string getString(const Json::Value& obj, const char* key, const std::string& def = std::string());
ZV_EXPORT int getInt(const Json::Value& obj, const char* key, int def = 0);
ZV_EXPORT int64_t getInt64(const Json::Value& obj, const char* key, int64_t def = 0);
ZV_EXPORT double getDouble(const Json::Value& obj, const char* key, double def = 0.0);
ZV_EXPORT bool getBool(const Json::Value& obj, const char* key, bool def = false);
// The member if it is an object / array, else a null value.
ZV_EXPORT const Json::Value& getObject(const Json::Value& obj, const char* key);
ZV_EXPORT const Json::Value& getArray(const Json::Value& obj, const char* key);

// Parses text whose root must be an object; any other root counts as a failure (out left null).
ZV_EXPORT bool parseObject(const std::string& text, Json::Value& out);

// Presence-aware readers: true and `out` set only when the member exists with a fitting type
// (same type rules as the get... readers above); otherwise `out` is left untouched.
ZV_EXPORT bool tryGetString(const Json::Value& obj, const char* key, std::string& out);
ZV_EXPORT bool tryGetInt(const Json::Value& obj, const char* key, int& out);
ZV_EXPORT bool tryGetInt64(const Json::Value& obj, const char* key, int64_t& out);
ZV_EXPORT bool tryGetUInt32(const Json::Value& obj, const char* key, uint32_t& out);

// Scalar text: a string as it is, a number or boolean in its JSON text form (8080, true),
// null as the empty text. Arrays and objects have no scalar text (false, `out` untouched).
ZV_EXPORT bool scalarText(const Json::Value& value, std::string& out);

}  // namespace json
}  // namespace zuva
