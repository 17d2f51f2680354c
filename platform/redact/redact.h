#pragma once

#include <string>
#include <vector>

// The media SDK's shared library exports it (the client's log masks its lines with it), whose other
// symbols are hidden; the local server and the recorder program link it statically.
#define ZV_REDACT_EXPORT __attribute__((visibility("default")))

namespace zuva {

// One rule of the secret table: a key whose name contains `word` (any case) holds a secret.
// `wholeLine`: a bare value runs to the end of the line (a scheme and its credentials), not to the
// next space. `wholeName`: only a key named exactly `word` (any case), for short words that
// ordinary key names hold ("auth" in "author").
struct SecretKeyRule {
    const char* word;
    bool wholeLine;
    bool wholeName = false;
};

// The one table of secret key names, shared by the library's log lines and event uploads, the
// client's log and the local server's request journal: tokens, passwords, ciphers, app keys,
// object-store access keys, stream and RTMP keys, tickets, the web API's "user_session",
// "sso_cookie" and signature "encode", the session list "other_than_session_ids", the media
// JSON's "signalling_key", "Authorization" values and the "auth" value of sign-on browser links.
const std::vector<SecretKeyRule>& secretKeyRules();

// Masks secret values as "***" before a text is logged or uploaded: the values of every key the
// table names, and "Bearer" credentials. It finds them in JSON ("key":"value", "key":123,
// "key":[...]), in JSON text nested in string values at any depth (\"key\":\"value\"), in JSON-like
// text that does not parse, in plain key=value / key: value text, and in the debug-stream form
// "key" "value". Empty values stay empty; an object value is left to its own keys. Text without any
// of the key words is returned unchanged after one lower-case copy and a few substring searches.
ZV_REDACT_EXPORT std::string redactSecrets(const std::string& text);

// True for a key whose value redactSecrets() masks, for callers that hold key-value pairs rather
// than text.
bool isSecretKey(const std::string& key);

}  // namespace zuva
