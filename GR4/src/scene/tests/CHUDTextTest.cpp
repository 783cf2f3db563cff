// Names fitted to boxes: the prefixes tried are whole UTF-8 characters,
// checked against Python's own string slicing (fixtures/strip_text.py), and
// the sprite made is the longest cut that lays out, by the engine's fonts;
// text sprites of the HUD and the formats names are given to.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGui.h"
#include "HUDFixture.h"
#include "TestPaths.h"
#include "TestProbes.h"
#include "gui/CContext.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;

class HUDText : public HUDFixture {};

struct TPlayerName {
    std::string text;
    uint32_t length = 0;
    std::vector<std::string> prefixes;  // by character count
};

std::string FromHex(const std::string& hex) {
    std::string out;
    if (hex == "-") {
        return out;
    }
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::vector<TPlayerName> PythonPrefixes() {
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR + "/scene/tests/fixtures/strip_text.py";
    std::vector<TPlayerName> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    std::string output;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        output.push_back(char(c));
    }
    EXPECT_EQ(0, pclose(pipe)) << command;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        if (word == "name") {
            std::string hex;
            names.emplace_back();
            lines >> hex >> names.back().length;
            names.back().text = FromHex(hex);
        } else if (word == "prefix" && !names.empty()) {
            uint32_t n = 0;
            std::string hex;
            lines >> n >> hex;
            names.back().prefixes.push_back(FromHex(hex));
        }
    }
    return names;
}

uint32_t LineEntries(gui::CTextProvider& provider, const std::string& text, GVec2<int> box, GVec2<int>* size) {
    const gui::CTextGen generator =
        provider.CreateTextGen(text.c_str(), box, gui::eTextAlignLeft, gui::eTextEffectStroke, size);
    gui::CText laidOut;
    generator.GenerateText(laidOut);
    return laidOut.GetLines().size();
}

TEST_F(HUDText, PrefixesAreWholeCharactersAsPythonSlicesThem) {
    const std::vector<TPlayerName> names = PythonPrefixes();
    ASSERT_EQ(names.size(), 7u);
    for (const TPlayerName& name : names) {
        SCOPED_TRACE(name.text);
        EXPECT_EQ(StripTextLength(name.text.c_str()), name.length);
        for (uint32_t n = 0; n < name.prefixes.size(); ++n) {
            EXPECT_EQ(StripTextPrefix(name.text.c_str(), n), name.prefixes[n]) << n << " characters";
        }
    }
}

// The sprite is of the longest prefix that lays out in one line of the box
// less 5 pixels, cut format and all; a name that fits keeps the fit format.
TEST_F(HUDText, NamesAreCutToTheirBoxAtCharacters) {
    gui::CContext* context = mEngine->mGuiContext;
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->mTextProvider, nullptr);
    gui::CTextProvider& provider = *context->mTextProvider;
    const std::vector<TPlayerName> names = PythonPrefixes();
    for (const TPlayerName& name : names) {
        SCOPED_TRACE(name.text);
        const GVec2<int> box(70, 32);
        provider.SetFont(5);
        std::string expected;
        GVec2<int> size(0, 0);
        if (LineEntries(provider, name.text, GVec2<int>(65, 32), &size) <= 2) {
            expected = name.text + ":";
            if (LineEntries(provider, expected, GVec2<int>(65, 32), &size) > 2) {
                expected.clear();
            }
        }
        if (expected.empty()) {
            for (int n = int(name.length) - 1; n >= 0; --n) {
                expected = name.prefixes[size_t(n)] + "...:";
                if (LineEntries(provider, expected, GVec2<int>(65, 32), &size) <= 2) {
                    break;
                }
            }
        }
        GVec2<int> wanted(0, 0);
        LineEntries(provider, expected, box, &wanted);
        GVec2<int> got(-1, -1);
        const gfxGuiSpriteDesc sprite = StripText(context, name.text.c_str(), box, &got, "%s:", "%s...:");
        EXPECT_TRUE(sprite.mTexture);
        EXPECT_EQ(got, wanted) << "laid out as \"" << expected << "\"";
        EXPECT_EQ(provider.GetFontId(), 0u) << "the provider is left at font 0";
    }
}

// Formats other than one "%s" are not taken: a name never reaches a format
// as anything but its argument.
TEST_F(HUDText, FormatsHoldOneStringConversionOnly) {
    gui::CContext* context = mEngine->mGuiContext;
    GVec2<int> plain(0, 0), odd(0, 0);
    StripText(context, "%n%n%s", GVec2<int>(300, 32), &plain, "%s", "%s...");
    StripText(context, "%n%n%s", GVec2<int>(300, 32), &odd, "%s%n%d", "%x");
    EXPECT_EQ(odd, plain) << "a format with other conversions is taken as \"%s\"";
    EXPECT_FALSE(StripText(nullptr, "name", GVec2<int>(100, 32), nullptr, "%s", "%s").mTexture);
}

// Every digit glyph of both digit fonts is cut from inside its texture on
// the phone and the tablet, whose large digits' ten lines run past 256 rows.
TEST_F(HUDText, DigitGlyphsLieInsideTheirTextures) {
    for (const bool ipad : {false, true}) {
        CHUD& hud = NewHud(ipad);
        for (int font = 0; font < 2; ++font) {
            for (int digit = 0; digit < 10; ++digit) {
                SCOPED_TRACE(std::string(ipad ? "tablet" : "phone") + " font " + std::to_string(font) + " digit " +
                             std::to_string(digit));
                const gfxGuiSpriteDesc& glyph = hud.Batch().mDigits[font][digit];
                ASSERT_TRUE(glyph.mTexture);
                EXPECT_GE(std::min(glyph.mV0, glyph.mV1), 0.0f);
                EXPECT_LE(std::max(glyph.mV0, glyph.mV1), 1.0f);
                EXPECT_GT(glyph.mHeight, 0.0f);
            }
        }
    }
}

TEST_F(HUDText, TextSpritesOfTranslations) {
    CHUD& hud = NewHud();
    THUDTextSprite sprite;
    CHUDProbe::Texts(hud).Create(&sprite, 5, "Objective accomplished", GVec2<int>(420, 64));
    EXPECT_TRUE(sprite.mDesc.mTexture);
    EXPECT_GT(sprite.mDesc.mWidth, 0.0f);
    EXPECT_GT(sprite.mLineHeight, 0);
    THUDTextSprite unchanged;
    CHUDResources resources;
    CHUD empty(resources);
    CHUDProbe::SetContext(empty, nullptr);
    CHUDProbe::Texts(empty).Create(&unchanged, 5, "text", GVec2<int>(420, 64));
    EXPECT_FALSE(unchanged.mDesc.mTexture) << "without a context nothing is made";
    EXPECT_TRUE(hud.Batch().mDigits[0][7].mTexture) << "the digit glyphs";
    EXPECT_FLOAT_EQ(hud.Batch().mDigits[0][1].mWidth, 13.0f + 4.0f) << "the advance of 1 in the large font, plus 4";
    // The front end's HUD resources made the layer and its batch; binding
    // them again rebuilds the glyphs and makes no second layer.
    CHUDResources& front = CEngineProbe(*mEngine).GetHudResources();
    ASSERT_FALSE(front.Canvas().mLayer.IsEmpty());
    EXPECT_EQ(front.Canvas().mLayer.GetNumObject(), 1u) << "the batch \"Numbers\"";
    const gfxGuiLayer layer = front.Canvas().mLayer;
    const gal::CTextureBase* glyphs = front.Canvas().mDigits[1][0].mTexture.GetConst();
    front.SetContext(mEngine->mGuiContext);
    EXPECT_EQ(front.Canvas().mLayer.Get(), layer.Get());
    EXPECT_NE(front.Canvas().mDigits[1][0].mTexture.GetConst(), glyphs) << "new glyph textures";
    gfxGui gui(mEngine->mGraphics.Get()->GetGui());
    uint32_t layers = 0;
    for (uint32_t i = 0; i < gui.GetNumLayers(); ++i) {
        layers += gui.GetLayerByIdx(i).GetName() == gfxGuiLayer::TName("GR4_HUD") ? 1u : 0u;
    }
    EXPECT_EQ(layers, 1u);
}

}  // namespace
