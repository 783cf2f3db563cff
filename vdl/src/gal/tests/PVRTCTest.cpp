// The PVRTC1 decoder: uniform blocks, the modulation weights and punch-through
// alpha, and random blocks against a second decoder in Python
// (fixtures/pvrtc_cases.py).
#include "gal/PVRTC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GalTestSupport.h"

using namespace vdl::gal;

namespace {

// Every block of an image the same: modulation word, then colour word.
std::vector<uint8_t> Uniform(uint32_t blocks, uint32_t modulation, uint32_t color) {
    // A block takes 8 bytes, four of modulation followed by four of colour.
    std::vector<uint8_t> data(size_t(blocks) * 8);
    for (uint32_t i = 0; i < blocks; ++i) {
        std::memcpy(data.data() + 8 * i, &modulation, 4);
        std::memcpy(data.data() + 8 * i + 4, &color, 4);
    }
    return data;
}

// Colour word: A opaque RGB 5:5:4 in the low half (mode flag in bit 0), B
// opaque RGB 5:5:5 in the high half.
uint32_t Opaque(uint32_t r5a, uint32_t g5a, uint32_t b4a, uint32_t r5b, uint32_t g5b, uint32_t b5b, bool punch) {
    // Bit 15 marks the colour as opaque. Blue of A has only four bits because the mode flag takes
    // bit 0. For A = (31, 0, 15) without the flag this gives 0x8000 | 0x7C00 | 0x1E = 0xFC1E.
    const uint32_t a = 0x8000u | r5a << 10 | g5a << 5 | b4a << 1 | (punch ? 1u : 0u);
    const uint32_t b = 0x8000u | r5b << 10 | g5b << 5 | b5b;
    // With B = (0, 16, 31), whose half is 0x821F, the whole word is 0x821FFC1E.
    return a | b << 16;
}

// With equal blocks everywhere, blending between neighbouring blocks cannot change a colour, so
// exact values can be expected at every pixel.
TEST(PVRTC, UniformBlocksDecodeExactly) {
    // A = (31, 0, 15) -> (255, 0, 255); B = (0, 16, 31) -> (0, 132, 255).
    const uint32_t color = Opaque(31, 0, 15, 0, 16, 31, false);
    for (bool twoBpp : {false, true}) {
        // Blocks cover 8 x 4 pixels at 2 bpp and 4 x 4 at 4 bpp, so a 16 x 16 image needs 8 or 16
        // of them.
        const uint32_t blocks = twoBpp ? 2 * 4 : 4 * 4;
        // All bits clear selects A and all bits set selects B, in both formats.
        for (uint32_t modulation : {0x00000000u, 0xFFFFFFFFu}) {
            const auto data = Uniform(blocks, modulation, color);
            std::vector<uint8_t> rgba(16 * 16 * 4);
            ASSERT_TRUE(PVRTC::Decode(data.data(), data.size(), 16, 16, twoBpp, rgba.data()));
            // Five bits widen by repeating their top bits: 16 becomes 16 << 3 | 16 >> 2 = 132.
            const uint8_t expected[2][4] = {{255, 0, 255, 255}, {0, 132, 255, 255}};
            const uint8_t* want = expected[modulation != 0];
            for (size_t p = 0; p < 256; ++p) {
                ASSERT_EQ(0, std::memcmp(&rgba[4 * p], want, 4))
                    << (twoBpp ? "2" : "4") << " bpp, modulation " << modulation << ", pixel " << p;
            }
        }
    }
}

TEST(PVRTC, TwoColourWeightsAndPunchThrough) {
    // A black, B white; the 16 pixels of a block take modulation 0, 1, 2, 3 in turn.
    uint32_t modulation = 0;
    // Two bits per pixel, lowest first: four pixels give 0 | 4 | 32 | 192 = 0xE4, and the full
    // word is 0xE4E4E4E4. Each row of a block therefore reads 0, 1, 2, 3.
    for (uint32_t i = 0; i < 16; ++i) modulation |= (i % 4) << (2 * i);
    const auto standard = Uniform(4, modulation, Opaque(0, 0, 0, 31, 31, 31, false));
    const auto punch = Uniform(4, modulation, Opaque(0, 0, 0, 31, 31, 31, true));
    std::vector<uint8_t> rgba(8 * 8 * 4);
    ASSERT_TRUE(PVRTC::Decode(standard.data(), standard.size(), 8, 8, false, rgba.data()));
    const uint8_t weights[4] = {0, 96, 159, 255};  // 0, 3/8, 5/8, 1 of 255, rounded
    // The first four pixels of the top row cover the four modulation values.
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(rgba[4 * x], weights[x]) << "modulation " << x;
        EXPECT_EQ(rgba[4 * x + 3], 255) << "opaque colours";
    }
    ASSERT_TRUE(PVRTC::Decode(punch.data(), punch.size(), 8, 8, false, rgba.data()));
    // In punch-through mode, values 1 and 2 both give the half-way colour, 127.5 rounded to 128.
    // Value 2 also sets alpha to 0.
    const uint8_t punchRed[4] = {0, 128, 128, 255};
    const uint8_t punchAlpha[4] = {255, 255, 0, 255};
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(rgba[4 * x], punchRed[x]) << "punch-through modulation " << x;
        EXPECT_EQ(rgba[4 * x + 3], punchAlpha[x]) << "punch-through modulation " << x;
    }
}

TEST(PVRTC, ShortDataIsRefused) {
    EXPECT_EQ(PVRTC::LevelBytes(1, 1, false), 32u) << "at least 2 x 2 blocks";
    // 16 / 8 = 2 blocks across and 8 / 4 = 2 down, at 8 bytes each.
    EXPECT_EQ(PVRTC::LevelBytes(16, 8, true), 32u);
    EXPECT_EQ(PVRTC::LevelBytes(512, 256, false), 512u * 256 / 2);
    // An 8 x 8 level at 4 bpp needs 32 bytes, so 31 is one short. The output is filled with 7 to
    // make any write visible.
    std::vector<uint8_t> data(31), rgba(8 * 8 * 4, 7);
    EXPECT_FALSE(PVRTC::Decode(data.data(), data.size(), 8, 8, false, rgba.data()));
    EXPECT_EQ(rgba[0], 7) << "nothing written";
    EXPECT_FALSE(PVRTC::Decode(data.data(), data.size(), 0, 8, false, rgba.data()));
}

// Two digits make one byte, so "0f80" gives 15 and 128. An odd last digit is dropped by the
// division.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

TEST(PVRTC, RandomBlocksMatchTheSecondDecoder) {
    std::ifstream file(galtest::FixturePath("pvrtc_cases.txt"));
    ASSERT_TRUE(file) << "fixture missing";
    std::string line;
    int cases = 0;
    while (std::getline(file, line)) {
        // A line holds width, height, bits per pixel, the blocks in hex and the expected RGBA
        // bytes in hex, separated by spaces.
        std::istringstream in(line);
        uint32_t width, height, bpp;
        std::string blocks, pixels;
        in >> width >> height >> bpp >> blocks >> pixels;
        const auto data = FromHex(blocks);
        const auto expected = FromHex(pixels);
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        ASSERT_TRUE(PVRTC::Decode(data.data(), data.size(), width, height, bpp == 2, rgba.data())) << line.substr(0, 12);
        // The loop runs over the decoded size, so the pixel field has to supply width * height * 4
        // bytes.
        for (size_t i = 0; i < rgba.size(); ++i) {
            ASSERT_EQ(rgba[i], expected[i]) << width << "x" << height << " " << bpp << " bpp case " << cases
                                            << ": pixel " << i / 4 << " channel " << i % 4;
        }
        ++cases;
    }
    // An empty fixture would run no comparison at all, so at least one case is required.
    EXPECT_GT(cases, 0);
}

}  // namespace
