/*
 * Pins down which parts of a text redactSecrets masks, which it must leave alone, and how
 * isSecretKey judges a key name. A table gives exact pairs of input and output, while a second
 * test builds its inputs from secretKeyRules(), so a rule added there is exercised without a
 * change here. A third test writes nested JSON, redacts it and parses it back, to show that
 * masking keeps the escaping intact. The last one feeds long and broken texts and only bounds the
 * size of the result.
 */
#include "Sdk/utils/redact.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <string>

#include "Sdk/utils/jsonutil.h"

using namespace zuva;

namespace {

// The table rows spell this value out as a literal; the JSON test uses the constant both as the
// value to be masked and as the text to search for afterwards.
const char kToken[] = "9b1d0f3e5a7c";

// The expected text is compared byte for byte, so a row fixes what must stay as well as what must
// become ***.
struct Case {
    const char* name;
    // A std::string and not a char pointer, because one row holds a zero byte and is built with an
    // explicit length of 31; read as a C string it would end after "bin".
    std::string input;
    std::string expected;
};

}  // namespace

// Rows that must change stand beside look-alikes that must not: key=k2 is masked while
// keyboard=us, monkey=1 and shareKey=k1 stay, because that word counts only as a whole name. In
// JSON a masked string keeps its quotes and a masked number gains them, so 123456 becomes "***"
// and the text still parses. Null, true, an empty string and an empty array stay as they are, even
// under a secret name.
TEST(SecretRedaction, MessageBodiesAndTexts) {
    const Case cases[] = {
        {"no secret", "UserManager: getUsers:3nums:5", "UserManager: getUsers:3nums:5"},
        {"media JSON", "{\"live\":false,\"signalling_address\":\"\",\"signalling_key\":\"zuva\"}",
         "{\"live\":false,\"signalling_address\":\"\",\"signalling_key\":\"***\"}"},
        {"empty", "", ""},
        {"sign-on browser link", "Unable to detect a web browser to launch 'http://127.0.0.1:8/auth.php?auth=Ab%2Bc%3D%3D'",
         "Unable to detect a web browser to launch 'http://127.0.0.1:8/auth.php?auth=***'"},
        {"auth is a whole key only", "author=Wang Fang oauth=x", "author=Wang Fang oauth=x"},
        {"recorder stream command",
         "{\"action\":\"start\",\"addr\":\"rtmp://127.0.0.1/live\",\"key\":\"live-7f3a\",\"passwd\":\"pw1\","
         "\"shareKey\":\"zvRecordeShare1_2_3\",\"user\":\"u\"}",
         "{\"action\":\"start\",\"addr\":\"rtmp://127.0.0.1/live\",\"key\":\"***\",\"passwd\":\"***\","
         "\"shareKey\":\"zvRecordeShare1_2_3\",\"user\":\"u\"}"},
        {"key is a whole key only", "keyboard=us monkey=1 shareKey=k1 key=k2", "keyboard=us monkey=1 shareKey=k1 key=***"},
        {"session push",
         "{\"client_id\":\"c\",\"server_ip\":\"1.2.3.4\",\"server_port\":9000,\"session_id\":\"s1\","
         "\"session_token\":\"9b1d0f3e5a7c\"}",
         "{\"client_id\":\"c\",\"server_ip\":\"1.2.3.4\",\"server_port\":9000,\"session_id\":\"s1\","
         "\"session_token\":\"***\"}"},
        {"join body",
         "{\"room_sdk_id\":\"r\",\"session_token\":\"9b1d0f3e5a7c\",\"user_extend\":\"{\\\"user_id\\\":\\\"7\\\"}\"}",
         "{\"room_sdk_id\":\"r\",\"session_token\":\"***\",\"user_extend\":\"{\\\"user_id\\\":\\\"7\\\"}\"}"},
        {"subscribe body",
         "{\"device\":\"mac\",\"organization_cipher\":\"0123456789abcdef0123456789abcdef\",\"os\":\"mac\",\"sdk\":5,"
         "\"session_extend\":\"\",\"use_id\":\"u\",\"version_code\":7}",
         "{\"device\":\"mac\",\"organization_cipher\":\"***\",\"os\":\"mac\",\"sdk\":5,"
         "\"session_extend\":\"\",\"use_id\":\"u\",\"version_code\":7}"},
        {"package broadcast",
         "{\"body\":\"{\\\"message\\\":\\\"m\\\",\\\"type\\\":1}\",\"other_than_session_ids\":[\"9b1d0f3e5a7c\","
         "\"tok2\"],\"session_token\":\"9b1d0f3e5a7c\"}",
         "{\"body\":\"{\\\"message\\\":\\\"m\\\",\\\"type\\\":1}\",\"other_than_session_ids\":[\"***\",\"***\"],"
         "\"session_token\":\"***\"}"},
        {"media-id request: app_key nested in a string",
         "{\"index_extend\":\"{\\\"app_key\\\":\\\"0123abcd\\\",\\\"role\\\":1,\\\"room_id\\\":\\\"r\\\"}\","
         "\"num\":20,\"session_token\":\"9b1d0f3e5a7c\",\"tag\":\"media\"}",
         "{\"index_extend\":\"{\\\"app_key\\\":\\\"***\\\",\\\"role\\\":1,\\\"room_id\\\":\\\"r\\\"}\","
         "\"num\":20,\"session_token\":\"***\",\"tag\":\"media\"}"},
        {"two levels deep",
         "{\"request_args\":\"{\\\"body\\\":\\\"{\\\\\\\"session_token\\\\\\\":\\\\\\\"9b1d0f3e5a7c\\\\\\\"}\\\"}\"}",
         "{\"request_args\":\"{\\\"body\\\":\\\"{\\\\\\\"session_token\\\\\\\":\\\\\\\"***\\\\\\\"}\\\"}\"}"},
        {"value with escaped quotes and backslashes", "{\"session_token\":\"a\\\"b\\\\\",\"x\":\"y\"}",
         "{\"session_token\":\"***\",\"x\":\"y\"}"},
        {"nested value ending in an escaped backslash",
         "{\"a\":\"{\\\"session_token\\\":\\\"t\\\\\\\\\\\",\\\"b\\\":1}\"}",
         "{\"a\":\"{\\\"session_token\\\":\\\"***\\\",\\\"b\\\":1}\"}"},
        {"pretty printed", "{\n  \"session_token\" : \"9b1d0f3e5a7c\",\n  \"x\" : 1\n}",
         "{\n  \"session_token\" : \"***\",\n  \"x\" : 1\n}"},
        {"number value stays valid JSON", "{\"app_key\":123456,\"n\":1}", "{\"app_key\":\"***\",\"n\":1}"},
        {"null, booleans and empty values are kept",
         "{\"session_token\":\"\",\"app_key\":null,\"organization_cipher\":true,\"other_than_session_ids\":[]}",
         "{\"session_token\":\"\",\"app_key\":null,\"organization_cipher\":true,\"other_than_session_ids\":[]}"},
        {"not valid JSON: log line with prefix",
         "StreamManager:public stream{\"session_token\":\"9b1d0f3e5a7c\",\"status_extend\":\"{\\\"a\\\"",
         "StreamManager:public stream{\"session_token\":\"***\",\"status_extend\":\"{\\\"a\\\""},
        {"cut off inside the value", "{\"session_token\":\"9b1d0f3e", "{\"session_token\":\"***"},
        {"query string", "http://h/room?session_token=9b1d0f3e5a7c&x=1", "http://h/room?session_token=***&x=1"},
        {"plain key colon", "checkHttp session_token:9b1d0f3e5a7c status 5", "checkHttp session_token:*** status 5"},
        {"words that merely mention a key", "session_token is not equel", "session_token is not equel"},
        {"names holding a key word are keys", "{\"my_session_token\":\"v\",\"Tokens\":\"v\",\"app_keys\":\"v\"}",
         "{\"my_session_token\":\"***\",\"Tokens\":\"***\",\"app_keys\":\"***\"}"},
        {"names without a key word", "{\"session_id\":\"s1\",\"keyboard\":\"k\",\"monkey\":\"m\"}",
         "{\"session_id\":\"s1\",\"keyboard\":\"k\",\"monkey\":\"m\"}"},
        {"spaced JSON key", "{\"password\" : \"hunter2\"}", "{\"password\" : \"***\"}"},
        {"plain key and spaced colon", "login password : hunter2, retry", "login password : ***, retry"},
        {"debug-stream form", "\"app_key\" \"k-123\" \"next\"", "\"app_key\" \"***\" \"next\""},
        {"object-store keys in any case", "{\"AccessKeySecret\":\"xyz\",\"AccessKeyId\":\"id1\"}",
         "{\"AccessKeySecret\":\"***\",\"AccessKeyId\":\"***\"}"},
        {"authorization to the end of the line", "Authorization: OSS id1:c2lnbmF0dXJl\nnext line",
         "Authorization: ***\nnext line"},
        {"authorization in JSON", "{\"Authorization\":\"OSS id1:sig\",\"x\":1}", "{\"Authorization\":\"***\",\"x\":1}"},
        {"bearer credentials", "header Bearer abc.def-ghi= sent", "header Bearer *** sent"},
        {"bearer inside nested JSON", "{\"h\":\"bearer tok_1/2+3\"}", "{\"h\":\"bearer ***\"}"},
        {"word ending in bearer", "forbearer x", "forbearer x"},
        {"rtmp and stream keys", "rtmp_key=live_9f8e7d&streamKey=s1 ok", "rtmp_key=***&streamKey=*** ok"},
        {"ticket", "{\"ticket\":\"ST-12-abc\"}", "{\"ticket\":\"***\"}"},
        {"web API query", "act=room&user_session=s3ss10n&user_type=2&encode=0123abcd",
         "act=room&user_session=***&user_type=2&encode=***"},
        {"sign-on cookie", "sso_channel=client&sso_cookie=0f1e2d3c", "sso_channel=client&sso_cookie=***"},
        {"object value left to its keys", "{\"token\":{\"a\":1}}", "{\"token\":{\"a\":1}}"},
        {"word without value", "the token expired", "the token expired"},
        {"sign-on token and password", "{\"account\":\"a\",\"password\":\"cGFzcw==\",\"token\":\"t1\"}",
         "{\"account\":\"a\",\"password\":\"***\",\"token\":\"***\"}"},
        {"key inside a chat message text is masked too", "{\"message\":\"my session_token=abc\",\"x\":1}",
         "{\"message\":\"my session_token=***\",\"x\":1}"},
        {"lone key at the end", "\"session_token\"", "\"session_token\""},
        {"key and colon at the end", "{\"session_token\":", "{\"session_token\":"},
        {"after a zero byte", std::string("bin\0ary {\"session_token\":\"abc\"}", 31),
         std::string("bin\0ary {\"session_token\":\"***\"}", 31)},
    };
    // EXPECT keeps the loop going after a mismatch, and the row's name tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(redactSecrets(c.input), c.expected) << c.name;
}

// Every rule of the one table masks a key named by its word, in the forms the logs carry.
TEST(SecretRedaction, EveryRuleOfTheTableMasksItsKeys) {
    // With an empty table the loop below would check nothing and still pass.
    ASSERT_FALSE(secretKeyRules().empty());
    // Each rule is tried as a bare name, as a JSON member, as a query parameter and as a member of
    // JSON held in a string.
    for (const SecretKeyRule& rule : secretKeyRules()) {
        const std::string word = rule.word;
        EXPECT_TRUE(isSecretKey(word)) << word;
        // A whole-name word masks only its own key; the others every key that holds them.
        EXPECT_EQ(isSecretKey("X_" + word + "_Id"), !rule.wholeName) << word;
        // A JSON string is bounded by its closing quote, so even a whole-line rule must leave
        // "n":1 standing here.
        EXPECT_EQ(redactSecrets("{\"" + word + "\":\"v1\",\"n\":1}"), "{\"" + word + "\":\"***\",\"n\":1}") << word;
        // A whole-name word gets no prefix, since my_ in front of it would make it a different key
        // that is not masked.
        const std::string key = rule.wholeName ? word : "my_" + word;
        // A whole-line value (a scheme and its credentials) runs on to the end of the line.
        EXPECT_EQ(redactSecrets("a=1&" + key + "=v1&b=2"), "a=1&" + key + (rule.wholeLine ? "=***" : "=***&b=2"))
            << word;
        // The inner quotes carry one backslash each. The mask has to sit between them and keep
        // both, or the outer string would no longer parse.
        EXPECT_EQ(redactSecrets("{\"x\":\"{\\\"" + word + "\\\":\\\"v1\\\"}\"}"),
                  "{\"x\":\"{\\\"" + word + "\\\":\\\"***\\\"}\"}")
            << word;
    }
    // Near misses: author and oauth_id contain auth, keyboard and keys begin with key, and
    // shareKey ends with it. The table above shows auth and key taken as whole names only, so none
    // of these may match.
    for (const char* key :
         {"session_id", "room_id", "user_type", "status_extend", "keyboard", "author", "oauth_id", "shareKey", "keys"}) {
        EXPECT_FALSE(isSecretKey(key)) << key;
    }
}

// Puts secrets at three depths of one report and checks the result twice, first as raw text and
// then by parsing it layer by layer.
TEST(SecretRedaction, RedactedJsonStaysValidAndKeepsOtherMembers) {
    Json::Value inner(Json::objectValue);
    inner["app_key"] = "k-secret";
    inner["room_id"] = "r";
    Json::Value outer(Json::objectValue);
    // Stored as a string and not as an object, so each later write escapes its quotes once more:
    // "app_key" turns into \"app_key\" when outer is written and into \\\"app_key\\\" when report
    // is.
    outer["index_extend"] = json::write(inner);
    outer["session_token"] = kToken;
    Json::Value ids(Json::arrayValue);
    // An array element has no key of its own, so it can be recognised only through the name of the
    // array that holds it.
    ids.append(kToken);
    outer["other_than_session_ids"] = ids;
    Json::Value report(Json::objectValue);  // as an error event carries a request body
    report["request_args"] = json::write(outer);
    report["http_code"] = 500;
    const std::string text = json::write(report);

    const std::string redacted = redactSecrets(text);
    // Searching the raw text covers all the depths at once, whatever the escaping around the
    // value.
    EXPECT_EQ(redacted.find(kToken), std::string::npos) << redacted;
    EXPECT_EQ(redacted.find("k-secret"), std::string::npos) << redacted;
    Json::Value back, args, index;
    // ASSERT, because the next steps read members out of the parsed value; the same goes for the
    // two inner texts.
    ASSERT_TRUE(json::parseObject(redacted, back)) << redacted;
    ASSERT_TRUE(json::parseObject(back["request_args"].asString(), args));
    ASSERT_TRUE(json::parseObject(args["index_extend"].asString(), index));
    EXPECT_EQ(args["session_token"], Json::Value("***"));
    EXPECT_EQ(args["other_than_session_ids"][0], Json::Value("***"));
    EXPECT_EQ(index["app_key"], Json::Value("***"));
    EXPECT_EQ(index["room_id"], Json::Value("r"));
    // Must still be a number and not the string "500": comparing two Json::Value objects takes
    // their types into account.
    EXPECT_EQ(back["http_code"], Json::Value(500));
}

// Long runs of backslashes, keys cut off from their values, deep brackets and thousands of
// repeated key words. No exact output is expected: each call has to return, and its result may
// hardly outgrow the input.
TEST(SecretRedaction, HostileInputDoesNotCrash) {
    // The input with the zero byte states its length, or the part behind the zero would be lost:
    // 13 characters of key, the zero, the equals sign and three for "x" make 18.
    const std::string inputs[] = {
        std::string(100000, '\\') + "\"session_token\":\"x\"",
        "\"session_token\\\"" + std::string(5000, '\\'),
        "session_token=" + std::string(10000, 'a'),
        "{\"other_than_session_ids\":[" + std::string(10000, '[') + "]}",
        std::string("session_token\0=\"x\"", 18),
        "{\"app_key\":\"" + std::string(70000, '\\') + "\"}",
        std::string(200000, 'a') + "token",
        [] {
            // Each round adds 18 characters, so the text is 36000 long, with key words and bearer
            // following each other all the way.
            std::string runs;
            for (int i = 0; i < 2000; ++i) runs += "tokentoken bearer ";
            return runs;
        }(),
    };
    for (const std::string& input : inputs) {
        const std::string out = redactSecrets(input);
        // A mask can be longer than the value it replaces, as x to *** adds two characters, hence
        // the fixed allowance of 16.
        EXPECT_LE(out.size(), input.size() + 16);
    }
}
