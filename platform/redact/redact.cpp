#include "redact/redact.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

namespace zuva {

namespace {

// A plain array, never destroyed: library threads may still log while the process exits.
constexpr SecretKeyRule kSecretKeyRules[] = {
    {"token", false},          {"passw", false},       {"pwd", false},
    {"secret", false},         {"cipher", false},      {"app_key", false},
    {"appkey", false},         {"access_key", false},  {"accesskey", false},
    {"stream_key", false},     {"streamkey", false},   {"rtmp_key", false},
    {"rtmpkey", false},        {"ticket", false},      {"user_session", false},
    {"sso_cookie", false},     {"encode", false},      {"other_than_session_ids", false},
    {"signalling_key", false}, {"authorization", true},   {"auth", false, true},
    {"key", false, true}};

// "Bearer <credentials>" is masked wherever it stands, with or without a key in front.
const char kBearerScheme[] = "bearer";

const char kMask[] = "***";
// Deeper nesting than this is not treated as JSON text (a run of 2^16 backslashes is no quote).
const int kMaxNestingLevel = 16;

struct Edit {
    size_t begin;
    size_t end;
    std::string replacement;
};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Characters of a key name: a key word is looked for inside names made of these.
bool isKeyChar(char c) { return isWordChar(c) || c == '-'; }

bool isLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n' || c == '"' || c == '\\'; }

// Characters of bearer credentials (RFC 6750 b64token, without its trailing '=').
bool isCredentialChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("-._~+/", c) != nullptr);
}

// Key words are lower case; an ASCII lower-case copy keeps every position of the text.
std::string lowerCopy(const std::string& text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool isEscapedSpaceLetter(char c) { return c == 'n' || c == 'r' || c == 't'; }

bool isBareDelimiter(char c) {
    return c == '\0' || std::isspace(static_cast<unsigned char>(c)) || std::strchr(",}])&;\"'\\<>#", c) != nullptr;
}

// Finds secret values in one text. JSON nested in a string value at level L writes each of its
// quotes as 2^L - 1 backslashes and a quote; that run length tells the level of a key.
class SecretScanner {
public:
    explicit SecretScanner(const std::string& text) : t(text), lower(lowerCopy(text)) {}

    // Every key name holding the rule's word; the search goes on after the whole name, so a long
    // run of words costs one pass.
    void scanRule(const SecretKeyRule& rule) {
        const size_t wordLength = std::strlen(rule.word);
        for (size_t p = find(rule.word, 0); p != std::string::npos;) {
            size_t begin = p;
            size_t end = p + wordLength;
            while (begin > 0 && isKeyChar(t[begin - 1])) --begin;
            while (end < t.size() && isKeyChar(t[end])) ++end;
            if (rule.wholeName && end - begin != wordLength) {
                p = find(rule.word, end);
                continue;
            }
            if (!matchJsonKey(begin, end)) matchPlainKey(begin, end, rule.wholeLine);
            p = find(rule.word, end);
        }
    }

    void scanBearer() {
        const size_t schemeLength = std::strlen(kBearerScheme);
        for (size_t p = find(kBearerScheme, 0); p != std::string::npos; p = find(kBearerScheme, p + schemeLength)) {
            if (p > 0 && isWordChar(t[p - 1])) continue;
            size_t begin = p + schemeLength;
            if (begin >= t.size() || !std::isspace(static_cast<unsigned char>(t[begin]))) continue;
            while (begin < t.size() && std::isspace(static_cast<unsigned char>(t[begin]))) ++begin;
            size_t end = begin;
            while (end < t.size() && isCredentialChar(t[end])) ++end;
            while (end > begin && end < t.size() && t[end] == '=') ++end;
            if (end > begin) edits.push_back({begin, end, kMask});
        }
    }

    std::string apply() {
        if (edits.empty()) return t;
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        std::string out;
        out.reserve(t.size());
        size_t done = 0;
        for (const Edit& edit : edits) {
            if (edit.begin < done) continue;  // inside a value already masked
            out.append(t, done, edit.begin - done);
            out += edit.replacement;
            done = edit.end;
        }
        out.append(t, done, std::string::npos);
        return out;
    }

private:
    // glibc's strstr is several times faster than std::string::find or memmem on text without
    // the key, the common case. It stops at a zero byte, so the search resumes after each one.
    size_t find(const char* key, size_t from) const {
        const char* base = lower.c_str();
        while (from < t.size()) {
            const char* hit = std::strstr(base + from, key);
            if (hit) return static_cast<size_t>(hit - base);
            const void* zero = std::memchr(base + from, '\0', t.size() - from);
            if (!zero) return std::string::npos;
            from = static_cast<size_t>(static_cast<const char*>(zero) - base) + 1;
        }
        return std::string::npos;
    }

    size_t runAt(size_t pos) const {
        size_t end = pos;
        while (end < t.size() && t[end] == '\\') ++end;
        return end - pos;
    }

    size_t runBefore(size_t pos, size_t floor) const {
        size_t start = pos;
        while (start > floor && t[start - 1] == '\\') --start;
        return pos - start;
    }

    // Level L when run == 2^L - 1, else -1.
    static int levelOfRun(size_t run) {
        for (int level = 0; level <= kMaxNestingLevel; ++level) {
            if (run == (size_t(1) << level) - 1) return level;
        }
        return -1;
    }

    // A quote of the given level at pos: its backslash run and the quote. Returns the position after it.
    bool quoteAt(size_t pos, int level, size_t& after) const {
        const size_t run = (size_t(1) << level) - 1;
        if (runAt(pos) != run || pos + run >= t.size() || t[pos + run] != '"') return false;
        after = pos + run + 1;
        return true;
    }

    size_t skipSpace(size_t pos) const {
        while (pos < t.size()) {
            if (std::isspace(static_cast<unsigned char>(t[pos]))) {
                ++pos;
                continue;
            }
            size_t run = runAt(pos);  // an escaped line break or tab of nested text
            if (run > 0 && pos + run < t.size() && isEscapedSpaceLetter(t[pos + run])) {
                pos += run + 1;
                continue;
            }
            break;
        }
        return pos;
    }

    // "key": value at any nesting level, or the debug-stream form "key" "value". A bare JSON value
    // is a number or a word, never a whole line.
    bool matchJsonKey(size_t begin, size_t end) {
        if (begin == 0 || t[begin - 1] != '"') return false;
        const int level = levelOfRun(runBefore(begin - 1, 0));
        size_t after = 0;
        if (level < 0 || !quoteAt(end, level, after)) return false;
        const size_t pos = skipSpace(after);
        if (pos >= t.size()) return false;
        if (t[pos] == ':' || t[pos] == '=') {
            maskValue(skipSpace(pos + 1), level, true, false);
            return true;
        }
        size_t stringBegin = 0;
        if (pos == after || !quoteAt(pos, level, stringBegin)) return false;
        maskString(stringBegin, level);
        return true;
    }

    void matchPlainKey(size_t begin, size_t end, bool wholeLine) {
        if (begin > 0 && isKeyChar(t[begin - 1])) return;
        size_t pos = end;
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
        if (pos >= t.size() || (t[pos] != '=' && t[pos] != ':')) return;
        pos = skipSpace(pos + 1);
        const int level = pos < t.size() ? levelOfRun(runAt(pos)) : -1;
        maskValue(pos, level < 0 ? 0 : level, false, wholeLine);
    }

    // Masks the value at pos; returns the position after it.
    size_t maskValue(size_t pos, int level, bool quoteBare, bool wholeLine) {
        if (pos >= t.size()) return pos;
        size_t after = 0;
        if (quoteAt(pos, level, after)) return maskString(after, level);
        if (t[pos] == '[') return maskArray(pos + 1, level, quoteBare);
        if (t[pos] == '{') return pos;  // its own keys are found on their own
        return maskBare(pos, level, quoteBare, wholeLine);
    }

    // The string content starts at begin; the closing quote of level L has a backslash run r with
    // r mod 2^(L+1) == 2^L - 1 (longer runs hold escaped backslashes of the content).
    size_t maskString(size_t begin, int level) {
        const size_t closing = (size_t(1) << level) - 1;
        const size_t period = size_t(1) << (level + 1);
        for (size_t i = t.find('"', begin); i != std::string::npos; i = t.find('"', i + 1)) {
            const size_t run = runBefore(i, begin);
            if (run % period != closing) continue;
            const size_t end = i - closing;
            if (end > begin) edits.push_back({begin, end, kMask});
            return i + 1;
        }
        if (begin < t.size()) edits.push_back({begin, t.size(), kMask});  // cut-off text: mask the rest
        return t.size();
    }

    size_t maskArray(size_t pos, int level, bool quoteBare) {
        while (true) {
            pos = skipSpace(pos);
            if (pos >= t.size() || t[pos] == ']') return pos;
            if (t[pos] == ',') {
                ++pos;
                continue;
            }
            size_t after = 0;
            if (quoteAt(pos, level, after)) {
                pos = maskString(after, level);
            } else if (t[pos] == '[' || t[pos] == '{') {
                return pos;
            } else {
                size_t next = maskBare(pos, level, quoteBare, false);
                if (next == pos) return pos;
                pos = next;
            }
        }
    }

    // A number or other bare word. JSON stays JSON: the mask goes in quotes of the value's level.
    // A whole-line value runs to the line's end (or the end of the string holding it).
    size_t maskBare(size_t pos, int level, bool quoteBare, bool wholeLine) {
        size_t end = pos;
        while (end < t.size() && !(wholeLine ? isLineEnd(t[end]) : isBareDelimiter(t[end]))) ++end;
        const std::string word = t.substr(pos, end - pos);
        if (word.empty() || word == "null" || word == "true" || word == "false") return end;
        if (quoteBare) {
            const std::string quote = std::string((size_t(1) << level) - 1, '\\') + '"';
            edits.push_back({pos, end, quote + kMask + quote});
        } else {
            edits.push_back({pos, end, kMask});
        }
        return end;
    }

    const std::string& t;
    const std::string lower;
    std::vector<Edit> edits;
};

}  // namespace

const std::vector<SecretKeyRule>& secretKeyRules() {
    static const std::vector<SecretKeyRule>* const rules =
        new std::vector<SecretKeyRule>(std::begin(kSecretKeyRules), std::end(kSecretKeyRules));
    return *rules;
}

bool isSecretKey(const std::string& key) {
    const std::string lower = lowerCopy(key);
    for (const SecretKeyRule& rule : kSecretKeyRules) {
        if (rule.wholeName ? lower == rule.word : lower.find(rule.word) != std::string::npos) return true;
    }
    return false;
}

std::string redactSecrets(const std::string& text) {
    SecretScanner scanner(text);
    for (const SecretKeyRule& rule : kSecretKeyRules) scanner.scanRule(rule);
    scanner.scanBearer();
    return scanner.apply();
}

}  // namespace zuva
