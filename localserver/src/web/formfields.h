#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace orvane {
namespace localserver {

// The web API's value encoding: space as "+", letters, digits, "-", "." and "_" as they are,
// every other byte as "%" and two upper-case hex digits.
std::string encodeFormValue(const std::string& bytes);
// The inverse ("+" is a space, "%XX" a byte). False on a broken escape.
bool decodeFormValue(const std::string& encoded, std::string& bytes);

// A query or form body ("k=v&k2=v2") split into fields. Each value is kept as it was sent and
// decoded; signatures are computed over the decoded values encoded again.
class FormFields {
public:
    struct Field {
        std::string key;
        std::string sentValue;
        std::string value;
    };

    // False with a message for a broken escape, a key or value that is not UTF-8, or a key given
    // twice.
    bool parse(const std::string& text, std::string& error);

    bool has(const std::string& key) const;
    std::string get(const std::string& key, const std::string& fallback = std::string()) const;
    // Removes the field and returns its decoded value (empty when it was absent).
    std::string take(const std::string& key);
    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

    // MD5 (lower-case hex) of the encoded values in key order followed by `salt`: the request
    // signature of the web API and the sign-on service. A value sent with "~" or another unreserved
    // character unescaped signs as its "%XX" form.
    std::string signature(const std::string& salt) const;
    // The decoded fields as a JSON object; secret values masked when `maskSecrets`.
    Json::Value toJson(bool maskSecrets) const;

private:
    std::vector<Field> fields_;
};

}  // namespace localserver
}  // namespace orvane
