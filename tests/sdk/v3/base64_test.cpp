/*
 * Checks Base64 encoding and strict decoding, both of which return success and write through a
 * pointer. A refused input leaves the output as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "Sdk/v3/entity/api/base64.h"

using namespace zuva;

TEST(Base64Coding, KnownVectorsRoundTrip) {
    // The last pair needs an explicit length because its first byte is zero.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff", 2), "AP8="},
    };
    for (const auto& v : vectors) {
        std::string encoded, decoded;
        EXPECT_TRUE(Base64Encode(v.first, &encoded));
        EXPECT_EQ(encoded, v.second);
        EXPECT_TRUE(Base64Decode(v.second, &decoded));
        EXPECT_EQ(decoded, v.first);
    }
}

TEST(Base64Coding, InvalidInputLeavesOutputUnchanged) {
    // Covers wrong padding, a foreign character, data after the padding, and "Zh==", whose unused
    // low bits are not zero.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "Zh==", "=AAA", "Zm8=x"}) {
        std::string out = "unchanged";
        EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
        EXPECT_EQ(out, "unchanged") << bad;
    }
    EXPECT_FALSE(Base64Encode("x", nullptr));
    EXPECT_FALSE(Base64Decode("Zg==", nullptr));
}
