#pragma once

#include <string>

namespace zuva {

// Masks secret values as "***" before a text is logged or uploaded: the values of
// "session_token", "organization_cipher", "app_key", "password", "token", "user_session" and
// "sso_cookie" (the web API's session and sign-on token), "signalling_key" (of the media JSON), and every entry of
// "other_than_session_ids". It finds them in JSON ("key":"value", "key":123, "key":[...]), in JSON text nested in
// string values at any depth (\"key\":\"value\"), in JSON-like text that does not parse, and in plain key=value /
// key:value text. Empty values stay empty. Text without any of the key names is returned unchanged after a few
// substring searches.
std::string redactSecrets(const std::string& text);

// True for a key whose value redactSecrets() masks (exact name), for callers that hold
// key-value pairs rather than text.
bool isSecretKey(const std::string& key);

}  // namespace zuva
