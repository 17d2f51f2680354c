#pragma once

#include <string>

namespace zuva {

// Standard Base64 (RFC 4648 alphabet, "=" padding). Each returns false and leaves *out unchanged
// when the input cannot be coded (or out is null); otherwise stores the result and returns true.
bool Base64Encode(const std::string& in, std::string* out);
bool Base64Decode(const std::string& in, std::string* out);

}  // namespace zuva
