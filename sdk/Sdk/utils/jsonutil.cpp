#include "Sdk/utils/jsonutil.h"

#include <cmath>
#include <limits>
#include <memory>

namespace zuva {
namespace json {

namespace {

const Json::Value& nullValue() {
    static const Json::Value value;
    return value;
}

const Json::Value* member(const Json::Value& obj, const char* key) {
    if (!obj.isObject()) return nullptr;
    return obj.find(key, key + std::char_traits<char>::length(key));
}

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

}  // namespace

bool parse(const std::string& text, Json::Value& out) {
    out = Json::Value();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 256;  // deeply nested input is refused rather than overflowing the stack
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &out, &errors)) {
            out = Json::Value();
            return false;
        }
    } catch (const std::exception&) {
        out = Json::Value();
        return false;
    }
    return true;
}

std::string write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

std::string getString(const Json::Value& obj, const char* key, const std::string& def) {
    const Json::Value* v = member(obj, key);
    return v && v->isString() ? v->asString() : def;
}

int getInt(const Json::Value& obj, const char* key, int def) {
    const Json::Value* v = member(obj, key);
    double d = 0;
    if (!v || !wholeNumber(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), d)) return def;
    return v->isIntegral() ? v->asInt() : static_cast<int>(d);
}

int64_t getInt64(const Json::Value& obj, const char* key, int64_t def) {
    const Json::Value* v = member(obj, key);
    double d = 0;
    if (!v || !wholeNumber(*v, -9.2e18, 9.2e18, d)) return def;
    return v->isIntegral() && v->isInt64() ? v->asInt64() : static_cast<int64_t>(d);
}

double getDouble(const Json::Value& obj, const char* key, double def) {
    const Json::Value* v = member(obj, key);
    return v && v->isNumeric() && !v->isBool() ? v->asDouble() : def;
}

bool getBool(const Json::Value& obj, const char* key, bool def) {
    const Json::Value* v = member(obj, key);
    return v && v->isBool() ? v->asBool() : def;
}

const Json::Value& getObject(const Json::Value& obj, const char* key) {
    const Json::Value* v = member(obj, key);
    return v && v->isObject() ? *v : nullValue();
}

const Json::Value& getArray(const Json::Value& obj, const char* key) {
    const Json::Value* v = member(obj, key);
    return v && v->isArray() ? *v : nullValue();
}

}  // namespace json
}  // namespace zuva
