/*
 * Tests the encrypted-payload envelope. On output it is compact JSON with fields in the order alg,
 * salt, iv, ct, wrapped in Base64. On input it is read from a JSON object in any field order, with
 * whitespace and unknown members ignored, or from a four-string array taken by position. The
 * strict cases refuse repeated or mistyped known fields, trailing text, a byte order mark,
 * comments and lone surrogates. A final test pins the order of read_payload_text's checks: Base64,
 * then UTF-8, then envelope shape, then the Base64 of salt, IV and ciphertext. It also shows that
 * the alg name is passed through without any check.
 */
#include <gtest/gtest.h>

#include "crypto/payload.hpp"
#include "crypto/secure_bytes.hpp"
#include "lib/base64.hpp"

using namespace zelt::crypto;
using zelt::decode_base64;
using zelt::encode_base64;

namespace {

TEST(PayloadWriter, WritesCompactJsonInFieldOrderThenBase64) {
    // The four strings are, in order, alg, salt, iv and ct.
    auto text = write_payload_text({"AES-256-GCM", "c2FsdA==", "aXY=", "Y3Q="});
    ASSERT_TRUE(text);
    auto inner = decode_base64(*text);
    ASSERT_TRUE(inner);
    EXPECT_EQ(std::string(inner->begin(), inner->end()),
              R"({"alg":"AES-256-GCM","salt":"c2FsdA==","iv":"aXY=","ct":"Y3Q="})");
}

TEST(PayloadReader, AcceptedForms) {
    const char* accepted[] = {
        R"({"alg":"A","salt":"S","iv":"I","ct":"C"})",
        R"({"ct":"C","iv":"I","salt":"S","alg":"A"})",
        " \n\t{ \"alg\" : \"A\", \"salt\":\"S\",\"iv\":\"I\",\"ct\":\"C\" }\r\n ",
        R"({"alg":"A","salt":"S","note":[1,{"alg":2,"alg":3}],"iv":"I","x":null,"ct":"C","x":true})",
        R"({"alg":"\u0041","salt":"S","iv":"I","ct":"C"})",
        R"(["A","S","I","C"])",
    };
    for (const char* json : accepted) {
        auto payload = read_payload_json(json);
        ASSERT_TRUE(payload) << json;
        EXPECT_EQ(payload->alg, "A") << json;
        EXPECT_EQ(payload->salt, "S") << json;
        EXPECT_EQ(payload->iv, "I") << json;
        EXPECT_EQ(payload->ct, "C") << json;
    }
}

TEST(PayloadReader, RejectedForms) {
    const char* rejected[] = {
        "",
        "null",
        R"("alg")",
        "42",
        R"({"alg":"A","salt":"S","iv":"I"})",                     // missing ct
        R"({"alg":"A","alg":"A","salt":"S","iv":"I","ct":"C"})",  // repeated
        R"({"alg":"A","salt":"S","iv":"I","ct":"C","ct":"D"})",   // repeated last
        R"({"alg":"A","salt":"S","iv":12,"ct":"C"})",
        R"({"alg":null,"salt":"S","iv":"I","ct":"C"})",
        R"({"alg":["A"],"salt":"S","iv":"I","ct":"C"})",
        R"({"alg":{"v":"A"},"salt":"S","iv":"I","ct":"C"})",
        R"({"alg":"A","salt":"S","iv":"I","ct":"C"} x)",  // trailing text
        R"({"alg":"A","salt":"S","iv":"I","ct":"C"}{})",
        R"({"alg":"A","salt":"S","iv":"I","ct":"C",})",  // trailing comma
        R"({"Alg":"A","salt":"S","iv":"I","ct":"C"})",   // names are exact
        R"(["A","S","I"])",
        R"(["A","S","I","C","E"])",
        R"(["A","S","I",4])",
        R"(["A","S","I",["C"]])",
        R"([])",
        R"({"alg":"A","salt":"S","iv":"I","ct":"C")",
        R"({"alg":"\ud800","salt":"S","iv":"I","ct":"C"})",  // lone surrogate
        "\xEF\xBB\xBF[\"A\",\"S\",\"I\",\"C\"]",             // byte order mark
        R"(/**/["A","S","I","C"])",                          // comment
    };
    for (const char* json : rejected) EXPECT_FALSE(read_payload_json(json)) << json;
}

TEST(PayloadText, ChecksRunInOrder) {
    // Builds the outer text by Base64-encoding the inner JSON.
    auto wrap = [](std::string_view inner) { return encode_base64(bytes_of(inner)); };
    struct Case {
        std::string encoded;
        const char* error;
    } cases[] = {
        {"not base64", "Invalid base64 input"},
        {wrap("\xff\xfe"), "Invalid UTF-8 in payload"},
        {wrap("{}"), "Invalid encrypted payload format"},
        // Every field bad: the salt is looked at first, the cipher name last.
        {wrap(R"({"alg":"?","salt":"!","iv":"!","ct":"!"})"), "Invalid salt encoding"},
        {wrap(R"({"alg":"?","salt":"","iv":"!","ct":"!"})"), "Invalid IV encoding"},
        {wrap(R"({"alg":"?","salt":"","iv":"","ct":"A"})"), "Invalid ciphertext encoding"},
    };
    for (const auto& c : cases) {
        auto decoded = read_payload_text(c.encoded);
        ASSERT_FALSE(decoded) << c.error;
        EXPECT_EQ(decoded.error(), c.error);
    }
    // The empty salt decodes to no bytes; "AAE=" gives {0, 1} and "Zm9v" gives "foo".
    auto decoded = read_payload_text(wrap(R"({"alg":"?","salt":"","iv":"AAE=","ct":"Zm9v"})"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->alg, "?");
    EXPECT_TRUE(decoded->salt.empty());
    EXPECT_EQ(decoded->iv, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(decoded->ct, (std::vector<std::uint8_t>{'f', 'o', 'o'}));
}

}  // namespace
