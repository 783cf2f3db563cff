/*
 * Exercises the lobby helpers for base64, merge sorting and user name comparison against fixed
 * vectors, hand-picked bad input and std::stable_sort. The tests share no state and can run in any
 * order. The sort tests hand the sorter a counter through its reference pointer, and the first of
 * them also runs it under a counting allocator to see where its work memory comes from and that it
 * is given back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/util/lobbyutil.h"
#include "TavvyTestSupport.h"

namespace {

std::string Encode(const std::string& input) {
    // Each started group of three bytes takes four characters, plus one byte that is cut off again
    // below: 4 input bytes give 4 * (6 / 3) + 1 = 9, and empty input gives 1.
    std::string output(4 * ((input.size() + 2) / 3) + 1, '\0');
    LobbyBase64Encode(static_cast<int32_t>(input.size()), input.data(), &output[0]);
    output.resize(output.size() - 1);
    return output;
}

TEST(LobbyBase64, EncodesRfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
    };
    for (const auto& vector : vectors) {
        EXPECT_EQ(Encode(vector.first), vector.second);
        std::string text = vector.second;
        if (text.empty())
            continue;
        std::string decoded(16, '\0');
        // Without an output buffer the return value is the decoded length, padding deducted:
        // "Zm8=" gives 2. With a buffer it is 1 for success, as the next call expects.
        EXPECT_EQ(LobbyBase64Decode(static_cast<int32_t>(text.size()), text.c_str(), nullptr),
                  static_cast<int32_t>(std::strlen(vector.first)))
            << "decoded length of " << text;
        EXPECT_EQ(LobbyBase64Decode(static_cast<int32_t>(text.size()), text.c_str(), &decoded[0]), 1);
        // The string keeps its 16 bytes after decoding, so the comparison is cut to the expected
        // length.
        EXPECT_EQ(decoded.substr(0, std::strlen(vector.first)), vector.first);
    }
}

TEST(LobbyBase64, DecoderSkipsSpaceAndRejectsBadInput) {
    char out[8] = {};
    const char spaced[] = "YW Jj\r\n";
    // The length leaves out the terminator: 7 characters go in, of which the four of "YWJj" carry
    // data.
    EXPECT_EQ(LobbyBase64Decode(sizeof(spaced) - 1, spaced, out), 1);
    EXPECT_EQ(std::string(out, 3), "abc");
    struct Case {
        const char* text;
        int32_t length;
    };
    // In order: an incomplete group, data after padding, one data character alone, a foreign
    // character, a NUL inside the text, leading padding, and a bad character after a complete
    // group. The length is explicit because of the NUL.
    const Case failures[] = {
        {"YWJ", 3}, {"YW=j", 4}, {"Y===", 4}, {"YW J*", 5}, {"YW\0j", 4}, {"=WJj", 4}, {"YWJj~", 5},
    };
    for (const Case& c : failures)
        EXPECT_EQ(LobbyBase64Decode(c.length, c.text, out), 0) << "'" << c.text << "' must fail";
    // One byte decodes here, so length and success flag are both 1; the check of out[0] shows that
    // the second call wrote data.
    EXPECT_EQ(LobbyBase64Decode(4, "YQ==", nullptr), 1);
    EXPECT_EQ(LobbyBase64Decode(4, "YQ==", out), 1);
    EXPECT_EQ(out[0], 'a');
}

struct Keyed {
    int key;
    // Position before sorting, which tells elements with equal keys apart.
    int order;
};

int32_t CompareKeyed(void* ref, const void* a, const void* b) {
    ++*static_cast<int*>(ref);
    // Subtraction cannot overflow here, as the keys lie between 0 and 2000.
    return static_cast<const Keyed*>(a)->key - static_cast<const Keyed*>(b)->key;
}

TEST(LobbyMSort, MatchesStableSortAcrossSizes) {
    std::mt19937 random(11);
    tavvytest::CountingAllocator allocator;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator);
    // The sizes cover the empty and single-element cases and both sides of 512, where the source
    // of the work memory changes.
    for (int count : {0, 1, 2, 3, 17, 511, 512, 513, 2000}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<Keyed> values(static_cast<size_t>(count));
            for (int index = 0; index < count; ++index) {
                // Pattern 0 draws many duplicates from 0 to 6, pattern 1 runs strictly downwards
                // (3, 2, 1 for three elements), and pattern 2 repeats 0 to 4.
                int key = pattern == 0 ? static_cast<int>(random() % 7) : (pattern == 1 ? count - index : index % 5);
                values[static_cast<size_t>(index)] = {key, index};
            }
            std::vector<Keyed> expected = values;
            std::stable_sort(expected.begin(), expected.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
            int compares = 0;
            LobbyMSort(&compares, values.data(), count, sizeof(Keyed), CompareKeyed);
            for (int index = 0; index < count; ++index) {
                ASSERT_EQ(values[static_cast<size_t>(index)].key, expected[static_cast<size_t>(index)].key)
                    << count << " elements, pattern " << pattern << ", position " << index;
                ASSERT_EQ(values[static_cast<size_t>(index)].order, expected[static_cast<size_t>(index)].order)
                    << "equal keys keep their order";
            }
        }
    }
    TavvyMemGroupLeave();
    EXPECT_GT(allocator.Allocations(), 0u) << "from 512 elements the work areas come from the hooks";
    EXPECT_EQ(allocator.Live(), 0u) << "and go back under the same group";
}

TEST(LobbyMSort, LargeElementsUseAnAllocatedBuffer) {
    struct Big {
        int key;
        char payload[2000];
    };
    std::vector<Big> values(40);
    for (size_t index = 0; index < values.size(); ++index) {
        // Keys run from 40 down to 1, so sorting reverses the array: position 0 ends with key 1
        // and the payload byte 39 of the former last element.
        values[index].key = static_cast<int>(values.size() - index);
        std::memset(values[index].payload, static_cast<int>(index), sizeof(values[index].payload));
    }
    int compares = 0;
    LobbyMSort(&compares, values.data(), static_cast<int32_t>(values.size()), sizeof(Big),
               [](void* ref, const void* a, const void* b) -> int32_t {
                   return static_cast<const Big*>(a)->key - static_cast<const Big*>(b)->key;
               });
    for (size_t index = 0; index < values.size(); ++index) {
        EXPECT_EQ(values[index].key, static_cast<int>(index + 1));
        EXPECT_EQ(values[index].payload[1999], static_cast<char>(values.size() - 1 - index)) << "payload moved along";
    }
}

TEST(TavvyUsername, ComparesIgnoringCaseAndSpacing) {
    EXPECT_EQ(TavvyUsernameCompare("John Smith", "johnsmith"), 0);
    // The tab and the byte 0x80 are passed over like the space above, and case is ignored.
    EXPECT_EQ(TavvyUsernameCompare("a\tb\x80", "AB"), 0);
    EXPECT_LT(TavvyUsernameCompare("abc", "abd"), 0);
    EXPECT_GT(TavvyUsernameCompare("abcd", "abc"), 0);
    EXPECT_EQ(TavvyUsernameSubstr("Big John Smith", "johns"), 1);
    EXPECT_EQ(TavvyUsernameSubstr("Big John", "smith"), 0);
    // An empty or null search text counts as found, even in a null name.
    EXPECT_EQ(TavvyUsernameSubstr("anything", ""), 1);
    EXPECT_EQ(TavvyUsernameSubstr("", "a"), 0);
    EXPECT_EQ(TavvyUsernameSubstr(nullptr, nullptr), 1);
}

}  // namespace
