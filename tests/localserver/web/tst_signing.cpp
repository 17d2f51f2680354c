// Request signatures: the test's own signer against fixed vectors, then the server accepting what
// it signs and refusing any changed byte, another salt, a stale timestamp or a missing signature.
#include "Sdk/utils/jsonutil.h"
#include "web/defaultsalt.h"
#include "webfixture.h"

namespace orvane {
namespace localserver {
namespace {

// The expected strings are literals, so a change in testsigner shows up here without a server. The
// tests below sign their requests with this same signer and depend on it being right.
TEST(TestSigner, MatchesFixedVectors) {
    // A space becomes "+", and each byte of a multi-byte character gets its own escape with
    // upper-case hex digits: \xc3\xa9 turns into %C3%A9.
    EXPECT_EQ("a+b%7E%C3%A9", testsigner::encode("a b~\xc3\xa9"));
    // A literal "+" has to be escaped as %2B, since a bare one already stands for a space.
    EXPECT_EQ("AZaz09-._%2B%2F%3D", testsigner::encode("AZaz09-._+/="));
    // The order of this list does not matter: "ver" comes third here but last in the joined string
    // below, which is sorted by name.
    const Params orderList{{"act", "client"},       {"method", "order_list"}, {"ver", "2"},
                           {"user_session", "abc"}, {"user_type", "1"},       {"timestamp", "1700000000"}};
    EXPECT_EQ("1a410a914163312c1ad1f5cc4fb69c40", testsigner::digest(orderList, kDefaultSigningSalt));
    EXPECT_EQ("act=client&method=order_list&timestamp=1700000000&user_session=abc&user_type=1&ver=2",
              testsigner::joined(orderList));
    // An empty value adds nothing to the digest.
    const Params note{{"act", "client"}, {"method", "note_add"}, {"note_content", "a b~\xc3\xa9"}, {"file_ext", ""}};
    EXPECT_EQ("3b2cff64b84e50072e037edcd39800d7", testsigner::digest(note, kDefaultSigningSalt));
}

TEST(SigningSalt, IsTwentySevenLowerCaseLettersAndDigits) {
    const std::string salt = kDefaultSigningSalt;
    EXPECT_EQ(27u, salt.size());
    EXPECT_EQ(std::string::npos, salt.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"));
}

// Signing comes before the mutation, so an edited query still carries the digest of the unedited
// one.
class WebSigning : public WebFixture {
protected:
    // A signed banner call (needs no session), with `mutate` applied to the final query.
    Json::Value bannerWith(const std::function<std::string(std::string)>& mutate, const std::string& salt) {
        // The timestamp is taken anew for each call, so a refusal cannot come from its age.
        Params params{{"act", "banner"},   {"method", "banner_list"},
                      {"channel_id", "2"}, {"banner_recommend", "12"},
                      {"ver", "2"},        {"timestamp", std::to_string(std::time(nullptr))}};
        return parsed(get("/v2.php?" + mutate(testsigner::signedQuery(params, salt))));
    }
};

TEST_F(WebSigning, AcceptsTheTestSignersRequestAndRefusesAnyChangedByte) {
    auto same = [](std::string query) { return query; };
    const Json::Value accepted = bannerWith(same, kDefaultSigningSalt);
    // Stops here if the untouched request is refused, because the refusals below would then prove
    // nothing about the changes.
    ASSERT_EQ(0, accepted["status"].asInt()) << zuva::json::write(accepted);
    EXPECT_TRUE(accepted["data"].isArray());
    EXPECT_EQ(2u, accepted["data"].size());

    // One changed byte in each value, and in the digest itself.
    const std::vector<std::pair<std::string, std::string>> changes = {{"act=banner", "act=bannes"},
                                                                      {"method=banner_list", "method=banner_lisu"},
                                                                      {"channel_id=2", "channel_id=3"},
                                                                      {"banner_recommend=12", "banner_recommend=13"},
                                                                      {"ver=2", "ver=3"},
                                                                      {"encode=", "encode=0"}};
    // Every change gets the same code, even an unknown method name, so the signature is judged
    // before the values are. The "encode=0" entry puts an extra digit in front of the digest
    // instead of swapping one.
    for (const auto& change : changes) {
        const Json::Value refused = bannerWith(
            [&](std::string query) {
                // If the text is not found the query goes out unchanged and is accepted, which
                // fails the expectations below, so an entry that no longer matches cannot pass
                // unnoticed.
                const size_t at = query.find(change.first);
                return at == std::string::npos ? query : query.replace(at, change.first.size(), change.second);
            },
            kDefaultSigningSalt);
        EXPECT_EQ(1, refused["status"].asInt()) << change.first;
        EXPECT_EQ(10002, refused["code"].asInt()) << change.first;
        EXPECT_FALSE(refused["error"].asString().empty());
    }
    std::string otherSalt = kDefaultSigningSalt;
    // Picks a letter that differs from the present one whatever that is, and keeps the salt's
    // length and alphabet.
    otherSalt[0] = otherSalt[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(10002, bannerWith(same, otherSalt)["code"].asInt());
}

TEST_F(WebSigning, AnUnescapedTildeSignsAsItsEscape) {
    // Qt's URL class sends "%7E" as "~"; the digest stays the one over "%7E".
    Params params{{"act", "banner"},
                  {"method", "banner_list"},
                  {"banner_recommend", "12"},
                  {"note", "a b~c"},
                  {"ver", "2"},
                  {"timestamp", std::to_string(std::time(nullptr))}};
    std::string query = testsigner::signedQuery(params, kDefaultSigningSalt);
    // The note is signed as "a+b%7Ec" and sent as "a+b~c". The assertion guards the replace, which
    // throws when given npos as its position.
    const size_t escape = query.find("%7E");
    ASSERT_NE(std::string::npos, escape);
    query.replace(escape, 3, "~");
    const Json::Value tilde = parsed(get("/v2.php?" + query));
    EXPECT_EQ(0, tilde["status"].asInt()) << zuva::json::write(tilde);
}

TEST_F(WebSigning, RefusesMissingSignatureStaleTimestampAndBrokenEscapes) {
    // This request has no timestamp either, yet the missing signature is what gets reported. The
    // trailing underscore is there because "unsigned" is a keyword.
    const Json::Value unsigned_ = parsed(get("/v2.php?act=banner&method=banner_list&banner_recommend=12"));
    EXPECT_EQ(10002, unsigned_["code"].asInt());
    EXPECT_EQ("the request is not signed (no \"encode\")", unsigned_["error"].asString());

    // The signature covers the old timestamp and is valid, so the separate code 10009 can only be
    // about age.
    Params stale{{"act", "banner"}, {"method", "banner_list"}, {"banner_recommend", "12"}, {"timestamp", "1000"}};
    EXPECT_EQ(10009, parsed(get("/v2.php?" + testsigner::signedQuery(stale, kDefaultSigningSalt)))["code"].asInt());

    // "G" is not a hex digit. The bogus "encode" would also fail, so code 10001 shows that a
    // malformed query is reported ahead of a wrong signature.
    const Json::Value broken = parsed(get("/v2.php?act=banner%G1&encode=x"));
    EXPECT_EQ(10001, broken["code"].asInt());
    // A repeated name is refused outright, with neither value preferred.
    const Json::Value twice = parsed(get("/v2.php?act=a&act=b&encode=x"));
    EXPECT_EQ(10001, twice["code"].asInt());
}

TEST_F(WebSigning, SignedPostBodiesAreCheckedLikeQueries) {
    const WebSession student = logIn("student1", "orvaneLearn1");
    // The "&" in the text would split the body into another parameter if it were sent unescaped.
    Params comment{{"act", "comment"},    {"method", "comment_add"},           {"oct_id", "1004"},
                   {"comment_type", "5"}, {"comment_content", "Clear & kind"}, {"event_type", "2"}};
    const Json::Value accepted = api(comment, &student, true);
    EXPECT_EQ(0, accepted["status"].asInt()) << zuva::json::write(accepted);

    // The class-log report is signed without "ver"/"timestamp" of the signer (its own "ver" is the client's).
    Params log{{"act", "zuva_client"},
               {"method", "client_log"},
               {"op", "3"},
               {"oct_id", "1001"},
               {"ver", "orvane_client_5.0.3"},
               {"ip", "127.0.0.1"},
               {"op_time", std::to_string(std::time(nullptr))},
               {"timestamp", std::to_string(std::time(nullptr))},
               {"user_session", student.session},
               {"user_type", student.userType}};
    // This call bypasses the api helper, so the list above has to carry the session and user type
    // itself.
    const Json::Value logged = parsed(post("/v2.php", testsigner::signedQuery(log, kDefaultSigningSalt)));
    EXPECT_EQ(0, logged["status"].asInt()) << zuva::json::write(logged);
    const Json::Value reports = adminGet("/admin/web/reports?kind=client_log")["reports"];
    // Exactly one report must exist before its fields are read; its "ver" then has to be the
    // client's own string, not the protocol's "2".
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("orvane_client_5.0.3", reports[0]["ver"].asString());
    EXPECT_EQ("3", reports[0]["op"].asString());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
