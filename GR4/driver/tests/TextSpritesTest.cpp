// The driver's text sprite requests: their fields, and bad lines refused
// with their number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextSprites.h"

using namespace vdl;

namespace {

TEST(TextSprites, RequestsGiveTheirFieldsAndKeys) {
    std::vector<driver::TTextSpriteRequest> requests;
    std::string error;
    ASSERT_TRUE(driver::ParseTextSprites("# texts\n\nout/a.pam 0 420x60 center stroke The arena.  One soldier\n"
                                       "b.pam 3 64x16 right none key:ARENA_INTRO_LINE1\n",
                                       requests, error))
        << error;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].mFile, "out/a.pam");
    EXPECT_EQ(requests[0].mFont, 0u);
    EXPECT_EQ(requests[0].mBoxWidth, 420);
    EXPECT_EQ(requests[0].mBoxHeight, 60);
    EXPECT_EQ(requests[0].mAlignment, gui::eTextAlignCenter);
    EXPECT_EQ(requests[0].mEffect, gui::eTextEffectStroke);
    EXPECT_EQ(requests[0].mText, "The arena. One soldier") << "words joined by one space";
    EXPECT_FALSE(requests[0].mKey);
    EXPECT_EQ(requests[0].mLine, 3u);
    EXPECT_EQ(requests[1].mFont, 3u);
    EXPECT_EQ(requests[1].mAlignment, gui::eTextAlignRight);
    EXPECT_EQ(requests[1].mEffect, gui::eTextEffectNone);
    EXPECT_TRUE(requests[1].mKey);
    EXPECT_EQ(requests[1].mText, "ARENA_INTRO_LINE1") << "the key without its prefix";
}

TEST(TextSprites, BadLinesAreRefusedWithTheirNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"a.pam 0 420x60 center stroke\n", "line 1: a request is"},
        {"# one\na.pam x 420x60 center stroke t\n", "line 2: the font id must be"},
        {"a.pam -1 420x60 center stroke t\n", "line 1: the font id must be"},
        {"a.pam 0 420 center stroke t\n", "line 1: the box must be"},
        {"a.pam 0 0x60 center stroke t\n", "line 1: the box must be"},
        {"a.pam 0 420x5000 center stroke t\n", "line 1: the box must be"},
        {"a.pam 0 420x60 middle stroke t\n", "line 1: the alignment must be"},
        {"a.pam 0 420x60 center glow t\n", "line 1: the effect must be"},
        {"a.pam 0 420x60 center stroke key:\n", "line 1: key: takes one translation key"},
        {"a.pam 0 420x60 center stroke key:A more\n", "line 1: key: takes one translation key"},
    };
    for (const auto& c : cases) {
        std::vector<driver::TTextSpriteRequest> requests;
        std::string error;
        EXPECT_FALSE(driver::ParseTextSprites(c.text, requests, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

}  // namespace
