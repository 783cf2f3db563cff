// The banner decoder over the fixtures of make_banners.py (standard-library
// PNG and JPEG writers, with the premultiplied RGBA each must decode to).
#include "TestPaths.h"
#include "news/BannerImage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vdl::GR4::DecodeBannerImage;
using vdl::GR4::TBannerImage;

// A file that cannot be opened gives an empty string, not an error, so callers have to notice the
// missing data themselves.
std::string ReadFixture(const std::string& name) {
    std::ifstream file(std::string(GR4_BANNER_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct TFixture {
    std::string mName;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    bool mDecodes = false;
};

std::vector<TFixture> Manifest() {
    std::vector<TFixture> fixtures;
    std::istringstream lines(ReadFixture("banners.txt"));
    std::string verdict;
    TFixture fixture;
    // Each entry is four fields separated by white space: name, width, height and verdict. Reading
    // stops at the first entry that does not parse, and a missing manifest gives an empty list,
    // which the size check in the test below catches.
    while (lines >> fixture.mName >> fixture.mWidth >> fixture.mHeight >> verdict) {
        fixture.mDecodes = verdict == "ok";
        fixtures.push_back(fixture);
    }
    return fixtures;
}

TEST(BannerImage, DecodesEveryFixtureToTheGeneratorsPremultipliedPixelsOrRefusesIt) {
    const std::vector<TFixture> fixtures = Manifest();
    ASSERT_GE(fixtures.size(), 10u) << "the manifest of make_banners.py";
    for (const TFixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.mName);
        const std::string bytes = ReadFixture(fixture.mName);
        ASSERT_FALSE(bytes.empty());
        TBannerImage image;
        // A stale width, so that the check for 0 after a refusal proves that the decoder resets
        // the image it is given.
        image.mWidth = 99;
        std::string error;
        const bool decoded =
            DecodeBannerImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error);
        if (!fixture.mDecodes) {
            EXPECT_FALSE(decoded) << "refused";
            EXPECT_FALSE(error.empty()) << "a refusal says why";
            EXPECT_TRUE(image.mPixels.empty() && image.mWidth == 0 && image.mHeight == 0) << "nothing is kept";
            continue;
        }
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(image.mWidth, fixture.mWidth);
        EXPECT_EQ(image.mHeight, fixture.mHeight);
        const std::string expected = ReadFixture(fixture.mName + ".rgba");
        ASSERT_EQ(image.mPixels.size(), expected.size());
        size_t firstDifference = 0;
        // Finds the first wrong byte so that a failure names one place instead of dumping both
        // buffers: byte 14 is pixel 3, channel 2, the blue one. The cast matters where char is
        // signed, since a stored 255 would otherwise compare as -1.
        while (firstDifference < expected.size() &&
               image.mPixels[firstDifference] == uint8_t(expected[firstDifference])) {
            ++firstDifference;
        }
        EXPECT_EQ(firstDifference, expected.size())
            << "byte " << firstDifference << " (pixel " << firstDifference / 4 << ", channel "
            << firstDifference % 4 << ") differs from the premultiplied RGBA of the generator";
    }
}

TEST(BannerImage, OversizedHeadersAreRefusedForTheirSizeBeforeAnyPixelIsRead) {
    // 2049 is one pixel over the limit and 2056 is 257 blocks of 8. The 65536 x 65536 picture
    // would need 17179869184 bytes of RGBA, and its pixel count no longer fits in 32 bits.
    for (const char* name : {"gray_2049x1.png", "huge_65536x65536.png", "gray_2056x8.jpg"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadFixture(name);
        TBannerImage image;
        std::string error;
        EXPECT_FALSE(DecodeBannerImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error));
        // Checking the text matters because a fixture that could not be read would also be
        // refused, but as neither PNG nor JPEG.
        EXPECT_NE(error.find("outside 1 to 2048"), std::string::npos)
            << "refused for the size from the header, not for missing data: " << error;
    }
}

TEST(BannerImage, EveryPrefixCutBeforeThePixelsEndIsRefused) {
    // The PNG's last 12 bytes are its end chunk, after every pixel; a JPEG
    // without its end marker is damaged.
    const struct {
        const char* mName;
        // Bytes at the end of the file whose loss is not tested. With a tail of 12, a file of 100
        // bytes is cut to each length from 0 to 87; with a tail of 0, to each length up to 99.
        size_t mTail;
    } kCases[] = {{"rgba_6x3.png", 12}, {"palette_4x2.png", 12}, {"gray_12x10.jpg", 0}};
    for (const auto& entry : kCases) {
        const char* name = entry.mName;
        const std::string bytes = ReadFixture(name);
        for (size_t length = 0; length + entry.mTail < bytes.size(); ++length) {
            TBannerImage image;
            std::string error;
            EXPECT_FALSE(DecodeBannerImage(reinterpret_cast<const uint8_t*>(bytes.data()), length, image, error))
                << name << " cut to " << length << " bytes";
        }
    }
}

}  // namespace
