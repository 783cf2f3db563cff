// Base64, URL escapes, UTC texts and checked JSON reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "MtxTestSupport.h"
#include "QXMTX_Util.h"

namespace {

// The lengths 0 to 6 cover each remainder modulo 3: none left over gives no padding, one byte
// gives "==" and two bytes give "=".
TEST(Base64, Rfc4648Vectors) {
    const char* const vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                      {"foobar", "Zm9vYmFy"}};
    for (const auto& vector : vectors) {
        EXPECT_EQ(qxmtx::Base64Encode(vector[0]), vector[1]) << "encode " << vector[0];
        EXPECT_EQ(qxmtx::Base64Decode(vector[1]), vector[0]) << "decode " << vector[1];
    }
}

// Padding is not required: "Zm 9v*Yg" loses its blank and star, and the final "Yg" still gives one
// byte. A lone last character holds only six bits, too few for a byte, and is dropped. '-' and '_'
// count as foreign characters, so nothing is left to decode.
TEST(Base64, DecoderSkipsForeignCharactersAndStopsAtPadding) {
    EXPECT_EQ(qxmtx::Base64Decode("Zm9v\r\nYmFy"), "foobar") << "line breaks are skipped";
    EXPECT_EQ(qxmtx::Base64Decode("Zm 9v*Yg"), "foob") << "foreign characters skipped, final group of two";
    EXPECT_EQ(qxmtx::Base64Decode("Zg==Zm9v"), "f") << "decoding stops at the first '='";
    EXPECT_EQ(qxmtx::Base64Decode("Zm9vY"), "foo") << "a lone final character gives nothing";
    EXPECT_EQ(qxmtx::Base64Decode("-_-_"), "") << "the URL-safe alphabet is not this alphabet";
}

TEST(Base64, AgreesWithPythonOnRandomBytes) {
    std::mt19937 random(1234);
    std::string hex;
    std::vector<std::string> samples;
    for (int i = 0; i < 20; ++i) {
        // Lengths run from 0 to 49, so empty input may occur too.
        std::string bytes(random() % 50, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random() & 0xFF);
        }
        samples.push_back(bytes);
        char pair[3];
        std::string line;
        // Unsigned, because a negative char would be widened with its sign and print as ffffff..
        // instead of two digits.
        for (unsigned char byte : bytes) {
            std::snprintf(pair, sizeof pair, "%02x", byte);
            line += pair;
        }
        // Each sample ends with a comma, so the split yields one empty piece too many, which [:-1]
        // removes. An empty sample keeps its own place and gives an empty output line, so lines
        // and samples stay in step.
        hex += line + ",";
    }
    const std::string output = mtxtest::RunPython(
        "import base64,sys\nfor h in \"" + hex + "\".split(\",\")[:-1]: print(base64.b64encode(bytes.fromhex(h)).decode())");
    ASSERT_FALSE(output.empty()) << "python3 must run";
    size_t start = 0;
    for (const std::string& bytes : samples) {
        const size_t end = output.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string expected = output.substr(start, end - start);
        start = end + 1;
        EXPECT_EQ(qxmtx::Base64Encode(bytes), expected);
        EXPECT_EQ(qxmtx::Base64Decode(expected), bytes);
    }
}

TEST(UtcText, IsUtcWallClockWhateverTheLocalZone) {
    const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney"};
    struct TCase {
        int64_t seconds;
        const char* text;
    };
    const TCase cases[] = {
        {1735516800, "20241230_000000"},  // ISO week 1 of 2025: the calendar year stays 2024
        {1735689599, "20241231_235959"},  // New Year's Eve
        {1735689600, "20250101_000000"},  // New Year
        {1711846800, "20240331_010000"},  // clocks go forward in central Europe
        {1711846799, "20240331_005959"},
        {1729990800, "20241027_010000"},  // clocks go back in central Europe
        {1710054000, "20240310_070000"},  // clocks go forward in New York
    };
    const char* saved = std::getenv("TZ");
    // Copied at once, since setenv may invalidate the pointer that getenv returned.
    const std::string savedZone = saved != nullptr ? saved : "";
    for (const char* zone : zones) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone.
        tzset();
        for (const TCase& test : cases) {
            EXPECT_EQ(qxmtx::UtcText(test.seconds), test.text) << "zone " << zone << ", seconds " << test.seconds;
        }
    }
    // A variable that was unset is removed again, not set to an empty text, so later tests in this
    // process find the zone as it was.
    if (saved != nullptr) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// The default -3 is for a missing key or a value such as an array. A text without leading digits
// gives 0 instead, and -7.9 is cut towards zero to -7. Numbers and texts beyond 32 bits stop at
// the nearest limit. No other row expects -3, so a default cannot pass for a value.
TEST(JsonRead, IntegersAreNumbersOrLeadingDigitsSaturated) {
    const nlohmann::json answer = nlohmann::json::parse(
        R"({"a":12,"b":"12abc","c":-7.9,"d":"abc","e":1e12,"f":"99999999999","g":-1e12,"h":[1],"i":" 42","j":true})");
    struct TCase {
        const char* key;
        int32_t expected;
    };
    const TCase cases[] = {{"a", 12},          {"b", 12},          {"c", -7},          {"d", 0},
                           {"e", INT32_MAX},   {"f", INT32_MAX},   {"g", INT32_MIN},   {"h", -3},
                           {"i", 42},          {"j", 1},           {"missing", -3}};
    for (const TCase& test : cases) {
        EXPECT_EQ(qxmtx::JsonInt(answer, test.key, -3), test.expected) << "key " << test.key;
    }
    EXPECT_EQ(qxmtx::JsonInt(nlohmann::json::parse("[1,2]"), "a", 5), 5) << "an array has no keys";
    EXPECT_TRUE(qxmtx::ParseJson("{\"a\":").is_discarded()) << "no exception on bad input";
}

// EscapeQueryValue works on bytes, so the two-byte letter becomes %C3%A9. EscapeUrlText takes a
// whole URL: it keeps the separators and does not escape %41 again into %2541.
TEST(UrlEscapes, QueryValuesAndTheControllerCodes) {
    EXPECT_EQ(qxmtx::EscapeQueryValue("en&x=1"), "en%26x%3D1");
    EXPECT_EQ(qxmtx::EscapeQueryValue("a b/\xC3\xA9"), "a%20b%2F%C3%A9");
    const std::string text = "$&+,/:;=?@ \t#<>\"\n";
    const std::string encoded = qxmtx::StringURLEncode(text);
    EXPECT_EQ(encoded, "%24%26%2B%2C%2F%3A%3B%3D%3F%40%20%09%23%3C%3E%22%0A");
    EXPECT_EQ(qxmtx::StringURLDecode(encoded), text);
    EXPECT_EQ(qxmtx::EscapeUrlText("http://h/p?a=%41 b"), "http://h/p?a=%41%20b") << "escapes stay, blanks go";
}

// User information, query and fragment are all cut, while the port stays because it belongs to the
// host.
TEST(UrlForLog, NeverShowsTheQueryOrUserInformation) {
    EXPECT_EQ(qxmtx::UrlForLog("https://u:pw@host:8/path/x?udid=SECRET&token=T#f"), "https://host:8/path/x");
    EXPECT_EQ(qxmtx::UrlForLog("http://host/a?b"), "http://host/a");
}

}  // namespace
