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

}  // namespace json
}  // namespace zuva
